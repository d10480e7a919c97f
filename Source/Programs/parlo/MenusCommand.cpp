// parlo menus: what the plugin module adds to the editor's menus once it has started: the
// Window-menu entry, the toolbar button and the command behind them, each with its label, tooltip
// and icon.

#include "Programs/parlo/CommandEngine.h"
#include "Programs/parlo/Commands.h"
#include "Programs/parlo/HostOptions.h"

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/Utf8Path.h"
#include "EngineLayer/Editor/EditorRegistries.h"
#include "parlo.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace parlo::cli
{
namespace
{

constexpr const char* kOpening =
    "usage: parlo menus [--project P]\n"
    "\n"
    "Starts the plugin module as the editor would and lists what it registers: each menu entry and\n"
    "toolbar button with its menu and section, and each command, with label, tooltip and icon.\n"
    "It only reads: nothing is written into the project (no log file either).\n";

constexpr const char* kClosing =
    "Exit status: 0 listed; 1 the host could not start; 2 wrong usage or no project found.\n";

// Maps an action type to the word printed after kind. A value not listed falls back to button.
const char* KindName(UserInterfaceActionType type)
{
    switch (type)
    {
    case UserInterfaceActionType::Button:
        return "button";
    case UserInterfaceActionType::ToggleButton:
        return "toggle button";
    case UserInterfaceActionType::RadioButton:
        return "radio button";
    case UserInterfaceActionType::Check:
        return "check box";
    }
    return "button";
}

// Prints the detail lines shared by menu entries and command-set commands. The icon line looks the
// brush up in its style set and checks that the image file exists.
void PrintCommandDetails(const UICommandInfo& command, const EditorRegistries& editor)
{
    std::printf("  command  %s.%s\n", command.Context.c_str(), command.Name.c_str());
    std::printf("  label    %s\n", command.Label.Text.c_str());
    std::printf("  tooltip  %s\n", command.Tooltip.Text.c_str());
    std::string icon = command.IconBrush + " in style set " + command.IconStyleSet;
    const std::shared_ptr<StyleSet> style = editor.Styles.Find(command.IconStyleSet);
    // A missing style set and a missing brush both end up reported as no such brush.
    const ImageBrush* brush = style ? style->GetBrush(command.IconBrush) : nullptr;
    if (brush == nullptr)
    {
        icon += " (no such brush)";
    }
    else
    {
        char size[64];
        // %g drops trailing zeros, so a 16 by 16 brush prints as 16 x 16 rather than 16.000000 x
        // 16.000000.
        std::snprintf(size, sizeof size, "%g x %g", brush->Width, brush->Height);
        // Without the plugin's folder the path is relative, and a file of that name in the current
        // folder is not the icon.
        const bool found =
            Utf8Path(brush->ImagePath).is_absolute() && Files::Exists(brush->ImagePath);
        icon += ": " + brush->ImagePath + " (" + size + (found ? "" : ", file missing") + ")";
    }
    std::printf("  icon     %s\n", icon.c_str());
}

} // namespace

int RunMenus(const Args& args)
{
    HostOptions options;
    // menus only reads, so the host is told to write no log file into the project.
    options.bWriteLogFile = false;
    const CommandLine commandLine("menus", kOpening, {ProjectOption(options)}, kClosing);
    if (const std::optional<int> status = commandLine.ParseOrExit(args))
    {
        return *status;
    }

    int status = 0;
    // On failure StartEditor leaves the exit status to return in status.
    const std::unique_ptr<CommandEngine> engine = CommandEngine::StartEditor("menus", options, status);
    if (!engine)
    {
        return status;
    }
    EditorRegistries& editor = *engine->Context().Editor;
    // The started module's address identifies its own entries in the loops below.
    const FparloModule* module = &engine->StartModule();

    // Walks every menu, section and entry, printing only the entries this module owns.
    for (const ToolMenu& menu : editor.Menus.Menus())
    {
        for (const ToolMenuSection& section : menu.Sections)
        {
            for (const ToolMenuEntry& entry : section.Entries)
            {
                // Entries of other owners and entries without a command have nothing to print
                // here.
                if (entry.Owner != module || !entry.Command)
                {
                    continue;
                }
                std::printf("%s: %s > %s\n",
                            entry.Kind == MenuEntryKind::ToolBarButton ? "toolbar button" : "menu entry",
                            menu.Name.c_str(), section.Name.c_str());
                PrintCommandDetails(*entry.Command, editor);
                std::printf("\n");
            }
        }
    }
    for (const std::string& contextName : editor.Bindings.ContextNames())
    {
        const BindingContext* context = editor.Bindings.FindContext(contextName);
        // The command set's heading is printed again before each of its commands, so every block
        // stands on its own.
        for (const std::shared_ptr<UICommandInfo>& command : context->Commands)
        {
            std::printf("command set %s (%s)\n", context->Name.c_str(), context->Description.Text.c_str());
            PrintCommandDetails(*command, editor);
            std::printf("  kind     %s\n", KindName(command->Type));
        }
    }

    // The module is stopped while the engine still exists; engine is destroyed only when the
    // function returns.
    engine->StopModule();
    return 0;
}

} // namespace parlo::cli

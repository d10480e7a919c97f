// parlo menus: what the plugin module adds to the editor's menus once it has started: the
// Window-menu entry, the toolbar button and the command behind them, each with its label, tooltip
// and icon.

#include "Programs/parlo/Commands.h"
#include "Programs/parlo/HostEngine.h"
#include "Programs/parlo/HostOptions.h"

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Editor/EditorRegistries.h"
#include "parlo.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace parlo::cli
{
namespace
{

constexpr const char* kUsage =
    "usage: parlo menus [--project P]\n"
    "\n"
    "Starts the plugin module as the editor would and lists what it registers: each menu entry and\n"
    "toolbar button with its menu and section, and each command, with label, tooltip and icon.\n"
    "It only reads: nothing is written into the project (no log file either).\n"
    "\n"
    "  --project P   the project: a .uproject file or the folder holding one (default: .)\n"
    "\n"
    "Exit status: 0 listed; 1 the host could not start; 2 wrong usage or no project found.\n";

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "parlo menus: %s\n\n%s", message.c_str(), kUsage);
    return 2;
}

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

void PrintCommandDetails(const UICommandInfo& command, const EditorRegistries& editor)
{
    std::printf("  command  %s.%s\n", command.Context.c_str(), command.Name.c_str());
    std::printf("  label    %s\n", command.Label.Text.c_str());
    std::printf("  tooltip  %s\n", command.Tooltip.Text.c_str());
    std::string icon = command.IconBrush + " in style set " + command.IconStyleSet;
    const std::shared_ptr<StyleSet> style = editor.Styles.Find(command.IconStyleSet);
    const ImageBrush* brush = style ? style->GetBrush(command.IconBrush) : nullptr;
    if (brush == nullptr)
    {
        icon += " (no such brush)";
    }
    else
    {
        char size[64];
        std::snprintf(size, sizeof size, "%g x %g", brush->Width, brush->Height);
        // Without the plugin's folder the path is relative, and a file of that name in the current
        // folder is not the icon.
        const bool found =
            std::filesystem::path(brush->ImagePath).is_absolute() && Files::Exists(brush->ImagePath);
        icon += ": " + brush->ImagePath + " (" + size + (found ? "" : ", file missing") + ")";
    }
    std::printf("  icon     %s\n", icon.c_str());
}

} // namespace

int RunMenus(const Args& args)
{
    HostOptions options;
    options.bWriteLogFile = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        std::string error;
        switch (ParseHostOption(args, i, options, false, error))
        {
        case OptionParse::Taken:
            continue;
        case OptionParse::Invalid:
            return UsageError(error);
        case OptionParse::NotMine:
            break;
        }
        if (args[i] == "--help" || args[i] == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        return UsageError("unknown argument '" + args[i] + "'");
    }

    std::string error;
    HostError failure = HostError::None;
    std::unique_ptr<HostEngine> engine = HostEngine::Create(options, error, failure);
    if (!engine)
    {
        std::fprintf(stderr, "parlo menus: %s\n", error.c_str());
        return failure == HostError::Usage ? 2 : 1;
    }
    EditorRegistries& editor = *engine->Context().Editor;
    std::unique_ptr<FparloModule> module = InitializeModule();
    module->StartupModule();
    editor.Menus.SetReady();

    for (const ToolMenu& menu : editor.Menus.Menus())
    {
        for (const ToolMenuSection& section : menu.Sections)
        {
            for (const ToolMenuEntry& entry : section.Entries)
            {
                if (entry.Owner != module.get() || !entry.Command)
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
        for (const std::shared_ptr<UICommandInfo>& command : context->Commands)
        {
            std::printf("command set %s (%s)\n", context->Name.c_str(), context->Description.Text.c_str());
            PrintCommandDetails(*command, editor);
            std::printf("  kind     %s\n", KindName(command->Type));
        }
    }

    module->ShutdownModule();
    return 0;
}

} // namespace parlo::cli

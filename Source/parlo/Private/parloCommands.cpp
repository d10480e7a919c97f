/*
 * Registers the plugin's command set with the editor's binding manager and keeps it in a static
 * singleton. Register builds the single button command and its context once, Unregister removes
 * that context by name and frees the instance, and Get aborts the process when called outside that
 * window.
 */
#include "parloCommands.h"

#include "parloStyle.h"

#include "EngineLayer/Core/Engine.h"

#include <cstdio>
#include <cstdlib>

namespace
{

constexpr const char* kContextName = "parlo";

} // namespace

std::unique_ptr<FparloCommands> FparloCommands::Instance;

void FparloCommands::Register()
{
    // A second Register returns here, so the context is never added twice.
    if (Instance)
    {
        return;
    }
    auto commands = std::make_unique<FparloCommands>();

    auto action = std::make_shared<parlo::UICommandInfo>();
    action->Context = kContextName;
    action->Name = "PluginAction";
    action->Label = {"FparloModule", "PluginAction", "Localization"};
    action->Tooltip = {"FparloModule", "PluginAction_ToolTip", "Execute translation action"};
    action->Type = parlo::UserInterfaceActionType::Button;
    // The icon is the brush named after the context and the command in the set's style set.
    action->IconStyleSet = FparloStyle::GetStyleSetName();
    action->IconBrush = action->Context + "." + action->Name;
    commands->PluginAction = action;

    parlo::BindingContext context;
    context.Name = kContextName;
    context.Description = {"Contexts", "parlo", "parlo Plugin"};
    context.StyleSet = FparloStyle::GetStyleSetName();
    context.Commands.push_back(action);
    // The context holds its own shared pointer to the action, alongside PluginAction.
    parlo::Engine().Editor->Bindings.AddContext(std::move(context));

    // Stored only after the context is added, so IsRegistered stays false until then.
    Instance = std::move(commands);
}

void FparloCommands::Unregister()
{
    if (!Instance)
    {
        return;
    }
    // Removed under the same name it was added with, before the instance goes.
    parlo::Engine().Editor->Bindings.RemoveContext(kContextName);
    Instance.reset();
}

bool FparloCommands::IsRegistered()
{
    return Instance != nullptr;
}

const FparloCommands& FparloCommands::Get()
{
    if (!Instance)
    {
        // Using the commands before Register is a programming error, as in the editor.
        std::fprintf(stderr, "FparloCommands::Get called before Register\n");
        std::abort();
    }
    return *Instance;
}

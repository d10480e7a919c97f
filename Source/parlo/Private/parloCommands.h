#pragma once

// The plugin's command set: binding context "parlo" with the one command PluginAction, the button
// that starts a translation run. A singleton, as the editor's command sets are. Main thread only.

#include "EngineLayer/Editor/EditorRegistries.h"

#include <memory>

class FparloCommands
{
public:
    // Creates the singleton and registers its binding context; does nothing when registered.
    static void Register();
    // Removes the binding context from the binding manager and releases the singleton.
    static void Unregister();
    static bool IsRegistered();
    // The singleton; only valid between Register and Unregister.
    static const FparloCommands& Get();

    std::shared_ptr<parlo::UICommandInfo> PluginAction;

private:
    static std::unique_ptr<FparloCommands> Instance;
};

#pragma once

// The plugin module "parlo": what the editor loads. Start-up registers the settings page, the
// style set, the command with the action that starts a translation run, and the menu and toolbar
// entries; shut-down removes all of it again (a run still active keeps going). Main thread only.

#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Editor/EditorRegistries.h"

#include <memory>
#include <mutex>

// The module's own log category and the translation workflow's.
extern parlo::LogCategory LogParlo;
extern parlo::LogCategory parloHelperLog;
// The output of the localization commandlets the run starts, line by line.
extern parlo::LogCategory LogParloCommandlet;

class FparloModule
{
public:
    void StartupModule();
    void ShutdownModule();

    // The button action: starts a translation run unless one is active.
    void StartTranslationClicked();
    // Run by the tool-menu system once it is ready: the Window-menu entry and the toolbar button.
    void RegisterMenuEntries();

    // The command list that maps PluginAction to StartTranslationClicked; null before start-up.
    const std::shared_ptr<parlo::UICommandList>& GetCommandList() const { return CommandList; }

private:
    // Held by the button action for its whole length, so that testing for a running translation
    // and starting one are one step.
    std::mutex StartLock;
    std::shared_ptr<parlo::UICommandList> CommandList;
};

// The module's entry point: the editor (or the headless host) makes the module object with it.
std::unique_ptr<FparloModule> InitializeModule();

#pragma once

// The one way a host command starts the engine it runs in, and says why it could not. A command
// that reads the project's files and settings needs only the project's paths in the engine context;
// a command that runs the plugin module or commandlets needs the headless editor (HostEngine: the
// engine folder checked, the adapters, the terminal log and, unless `bWriteLogFile` is off, the
// project's log file). Main thread.

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Headless/DiskFiles/DiskFileSystem.h"
#include "Programs/parlo/HostEngine.h"

#include <memory>
#include <string>

class FparloModule;

namespace parlo::cli
{

class HostInterrupts;

class CommandEngine
{
public:
    // Finds the project that `options.Project` names and installs an engine context that holds its
    // paths and the local file system, and nothing else: no engine folder, no other adapters, no
    // log; nothing is written by starting. On failure
    // prints "parlo <command>: <why>" on standard error and returns null with `exitStatus` 2.
    static std::unique_ptr<CommandEngine> StartProject(const std::string& command, const HostOptions& options,
                                                       int& exitStatus);
    // Starts the headless editor (HostEngine::Create) and installs its context. On failure prints
    // "parlo <command>: <why>" on standard error and returns null with `exitStatus` 2 (no project, no
    // editor in the engine folder) or 1 (the log file cannot be created). With `interrupts`, the
    // signals reach the editor's commandlets from now until this ends.
    static std::unique_ptr<CommandEngine> StartEditor(const std::string& command, const HostOptions& options,
                                                      int& exitStatus, HostInterrupts* interrupts = nullptr);
    // Shuts a running module down, ends the interrupts' watch, then takes the engine context away.
    ~CommandEngine();
    CommandEngine(const CommandEngine&) = delete;
    CommandEngine& operator=(const CommandEngine&) = delete;

    EngineContext& Context();
    // The headless editor; only after StartEditor.
    HostEngine& Editor();

    // Starts the plugin module as the editor loads it: StartupModule, then the tool menus become
    // ready, which adds its menu entries. Only after StartEditor, once.
    FparloModule& StartModule();
    // Shuts the module down; nothing when it is not running.
    void StopModule();

private:
    CommandEngine() = default;

    std::unique_ptr<HostEngine> editor_;
    DiskFileSystem projectFiles_;   // StartProject's files
    EngineContext projectContext_; // StartProject's context
    std::unique_ptr<ScopedEngine> projectInstalled_;
    HostInterrupts* interrupts_ = nullptr;
    std::unique_ptr<FparloModule> module_;
    bool bModuleRunning_ = false;
};

} // namespace parlo::cli

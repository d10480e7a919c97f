#pragma once

// The engine context: the one place the plugin reaches the engine through. The host (or a test)
// builds the adapters, fills an EngineContext and installs it for as long as the module runs;
// plugin code calls Engine() where the real engine has globals (FPaths, GWarn, FHttpModule, ...).

#include "EngineLayer/Core/Paths.h"

namespace parlo
{

class IMainThreadQueue;
class IBackgroundTasks;
class IClock;
class IDialogs;
class IUrlLauncher;
class IHttp;
class IFileSystem;
class ILocalizationSettings;
class ICommandletLauncher;
class EditorRegistries;

struct EngineContext
{
    ProjectPaths Paths;
    IMainThreadQueue* MainThread = nullptr;
    IBackgroundTasks* Tasks = nullptr;
    IClock* Clock = nullptr;
    IDialogs* Dialogs = nullptr;
    IUrlLauncher* Urls = nullptr;
    IHttp* Http = nullptr;
    IFileSystem* FileSystem = nullptr;
    ILocalizationSettings* Localization = nullptr;
    ICommandletLauncher* Commandlets = nullptr;
    EditorRegistries* Editor = nullptr;
};

// The installed context. Calling it with none installed is a programming error (it aborts with a
// message). Safe from any thread once installed.
EngineContext& Engine();
bool HasEngine();

// Whether the editor has been asked to close (the user interrupted the headless host with a
// signal, or closed its console). Long steps check it between units of work, stop, and put back
// what the step had changed. Any thread; once requested it stays requested until
// ResetEngineExitRequest (tests).
bool IsEngineExitRequested();
void RequestEngineExit();
void ResetEngineExitRequest();

// Installs `context` until the returned guard is destroyed (then the previous one comes back).
class ScopedEngine
{
public:
    explicit ScopedEngine(EngineContext& context);
    ~ScopedEngine();
    ScopedEngine(const ScopedEngine&) = delete;
    ScopedEngine& operator=(const ScopedEngine&) = delete;

private:
    EngineContext* previous_;
};

} // namespace parlo

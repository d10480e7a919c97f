#include "Programs/parlo/HostEngine.h"

#include "EngineLayer/Headless/HeadlessDialogs.h"
#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Headless/LogSinks.h"
#include "EngineLayer/Core/MainThreadQueue.h"
#include "EngineLayer/Headless/DiskFiles/DiskFileSystem.h"
#include "EngineLayer/Headless/SystemClock.h"
#include "EngineLayer/Core/ThreadTasks.h"
#include "EngineLayer/Editor/EditorRegistries.h"
#include "EngineLayer/Headless/HeadlessCommandletLauncher.h"
#include "EngineLayer/Headless/IniLocalizationSettings.h"
#include "EngineLayer/Headless/TerminalInput.h"
#include "Programs/parlo/PluginFolder.h"

#ifdef _WIN32
#include "EngineLayer/Core/PlatformWindows.h"
#include "EngineLayer/Headless/ShellUrlLauncher.h"
#include "EngineLayer/Headless/WinHttpClient.h"
#include "EngineLayer/Headless/WindowsProcessLauncher.h"
#else
#include "EngineLayer/Headless/CurlHttp.h"
#include "EngineLayer/Headless/DesktopUrlLauncher.h"
#include "EngineLayer/Headless/PosixProcessLauncher.h"

#include <csignal>
#endif

#include <cstdlib>
#include <optional>

namespace parlo::cli
{
namespace
{

LogCategory LogParloHost("LogParloHost", LogVerbosity::Log);

// An environment variable's value as UTF-8 (on Windows the C runtime's getenv gives the ANSI code
// page); nothing when it is not set.
std::optional<std::string> EnvironmentValue(const char* name)
{
#ifdef _WIN32
    const wchar_t* value = ::_wgetenv(windows::Wide(name).c_str());
    return value != nullptr ? std::optional<std::string>(windows::Utf8(value)) : std::nullopt;
#else
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
#endif
}

} // namespace

// Declared in the order they must be built; destroyed in reverse, so the HTTP module and the
// worker threads stop before the queue they post to goes away.
struct HostEngine::Parts
{
    std::shared_ptr<StderrLogSink> TerminalLog;
    std::shared_ptr<FileLogSink> FileLog = std::make_shared<FileLogSink>();
    std::unique_ptr<LogSinkRegistration> TerminalLogRegistration;
    std::unique_ptr<LogSinkRegistration> FileLogRegistration;

    MainThreadQueue MainThread;
    SystemClock Clock;
    DiskFileSystem FileSystem;
#ifdef _WIN32
    // Commandlets end with the host however it ends, and take the processes they start with them.
    WindowsProcessLauncher CommandletProcesses{WindowsProcessOptions{true}};
    std::unique_ptr<HeadlessDialogs> Dialogs;
    std::unique_ptr<ShellUrlLauncher> Urls;
    EditorRegistries Editor;
    std::unique_ptr<WinHttpClient> Http;
#else
    PosixProcessLauncher Processes; // the desktop's web-address opener
    // Commandlets end with the host however it ends, and take the processes they start with them.
    PosixProcessLauncher CommandletProcesses{PosixProcessOptions{true, true}};
    std::unique_ptr<HeadlessDialogs> Dialogs;
    std::unique_ptr<DesktopUrlLauncher> Urls;
    EditorRegistries Editor;
    std::unique_ptr<CurlHttp> Http;
#endif
    std::unique_ptr<IniLocalizationSettings> Localization;
    std::unique_ptr<HeadlessCommandletLauncher> Commandlets;
    ThreadTasks Tasks;

    EngineContext Context;
    std::unique_ptr<ScopedEngine> Installed;
};

HostEngine::HostEngine() : parts_(std::make_unique<Parts>()) {}

HostEngine::~HostEngine()
{
    // Nothing may run on a worker thread once the context is gone.
    parts_->Tasks.JoinAll();
    parts_->Installed.reset();
}

std::unique_ptr<HostEngine> HostEngine::Create(const HostOptions& options, std::string& error,
                                               HostError& kind)
{
    kind = HostError::None;
    std::string engineDir = options.EngineDir;
    std::string engineSource = "--engine " + engineDir;
    if (engineDir.empty())
    {
        if (const std::optional<std::string> fromEnvironment = EnvironmentValue("UE_ENGINE_DIR"))
        {
            engineDir = *fromEnvironment;
            engineSource = "UE_ENGINE_DIR=" + engineDir;
        }
    }
    // One engine folder for everything that needs it (the editor binary, the engine's manifests),
    // checked before the project is touched.
    if (!engineDir.empty())
    {
        std::vector<std::string> tried;
        const std::optional<std::string> engineFolder = FindEngineFolder(engineDir, tried);
        if (!engineFolder)
        {
            error = engineSource + ": no Unreal Editor found there (looked for";
            for (size_t i = 0; i < tried.size(); ++i)
            {
                error += (i == 0 ? " " : " and ") + tried[i];
            }
            error += "); name the engine's installation folder or its Engine folder";
            kind = HostError::Usage;
            return nullptr;
        }
        engineDir = *engineFolder;
    }
    Result<ProjectPaths> paths = FindProject(options.Project, engineDir);
    if (!paths)
    {
        error = paths.status().message();
        kind = HostError::Usage;
        return nullptr;
    }

    std::unique_ptr<HostEngine> host(new HostEngine());
    Parts& p = *host->parts_;

    // Warnings and errors on the terminal (the dialogs print the messages themselves); every line
    // in the log file, where the Output Log tab points, unless the command only reads.
    p.TerminalLog = std::make_shared<StderrLogSink>(options.bVerbose ? LogVerbosity::Log : LogVerbosity::Warning);
    p.TerminalLogRegistration = std::make_unique<LogSinkRegistration>(p.TerminalLog);
    std::string logPath;
    if (options.bWriteLogFile)
    {
        logPath = paths->ProjectSavedDir() + "Logs/parlo.log";
        if (!p.FileLog->Open(logPath))
        {
            error = "cannot create the log file " + logPath;
            kind = HostError::Other;
            return nullptr;
        }
        p.FileLogRegistration = std::make_unique<LogSinkRegistration>(p.FileLog);
    }

    HeadlessDialogOptions dialogOptions = HeadlessDialogOptions::ForTerminal(options.StandingAnswer, logPath);
    // Bars need only a terminal to draw on; questions are asked only when no answer was given.
    dialogOptions.bProgressBars = ErrorIsTerminal();
    if (options.bAnswerGiven)
    {
        dialogOptions.bAskOnTerminal = false;
    }
    p.Dialogs = std::make_unique<HeadlessDialogs>(dialogOptions);
#ifdef _WIN32
    p.Urls = std::make_unique<ShellUrlLauncher>();
#else
    p.Urls = std::make_unique<DesktopUrlLauncher>(p.Processes, DesktopUrlLauncher::FindDesktopOpener());
#endif

    // The editor that loads the plugin: the Settings module is there, the plugin is known by its
    // folder beside this program, and no UI framework runs.
    p.Editor.Modules.SetModuleLoaded("Settings", true);
    std::vector<std::string> pluginFolders;
    if (const std::optional<std::string> pluginDir = FindPluginFolder(CurrentExecutablePath(), pluginFolders))
    {
        p.Editor.Plugins.AddPlugin("parlo", *pluginDir);
    }
    else
    {
        // The plugin works without its folder; only the command's icon is missing.
        std::string looked;
        for (const std::string& folder : pluginFolders)
        {
            looked += (looked.empty() ? "looked in " : " and ") + folder;
        }
        LogLine(LogParloHost, LogVerbosity::Warning,
                "the plugin's folder (parlo.uplugin and Resources/) is not beside this program (" +
                    (looked.empty() ? std::string("its own path is unknown") : looked) +
                    "): the command has no icon; 'cmake --install' puts the folder in <prefix>/share/parlo");
    }
    p.Editor.bSlateInitialized = false;

#ifdef _WIN32
    WinHttpClientOptions httpOptions;
    httpOptions.StallTimeoutSeconds = options.StallTimeoutSeconds;
    p.Http = std::make_unique<WinHttpClient>(p.MainThread, httpOptions);
#else
    CurlHttpOptions httpOptions;
    httpOptions.StallTimeoutSeconds = options.StallTimeoutSeconds;
    p.Http = std::make_unique<CurlHttp>(p.MainThread, httpOptions);
#endif
    p.Localization = std::make_unique<IniLocalizationSettings>(p.FileSystem, *paths);
    // With an engine, its editor runs the commandlets; without one, this program's built-in runner.
    p.Commandlets = std::make_unique<HeadlessCommandletLauncher>(p.CommandletProcesses, *paths);

    p.Context.Paths = *paths;
    p.Context.MainThread = &p.MainThread;
    p.Context.Tasks = &p.Tasks;
    p.Context.Clock = &p.Clock;
    p.Context.Dialogs = p.Dialogs.get();
    p.Context.Urls = p.Urls.get();
    p.Context.Http = p.Http.get();
    p.Context.FileSystem = &p.FileSystem;
    p.Context.Localization = p.Localization.get();
    p.Context.Commandlets = p.Commandlets.get();
    p.Context.Editor = &p.Editor;
    p.Installed = std::make_unique<ScopedEngine>(p.Context);

    LogF(LogParloHost, LogVerbosity::Log, "parlo host: project %s, engine %s", paths->ProjectFilePath.c_str(),
         paths->HasEngine() ? paths->EngineDir.c_str() : "(none)");
    return host;
}

EngineContext& HostEngine::Context()
{
    return parts_->Context;
}

const std::string& HostEngine::LogFilePath() const
{
    return parts_->FileLog->Path();
}

int HostEngine::StopCommandlets(Stop how)
{
#ifdef _WIN32
    // The exit status a signal would have given on Linux (128 + SIGTERM or SIGKILL).
    return parts_->CommandletProcesses.TerminateAll(how == Stop::Ask ? 143 : 137);
#else
    return parts_->CommandletProcesses.SignalAll(how == Stop::Ask ? SIGTERM : SIGKILL);
#endif
}

void HostEngine::RunMainLoop(const std::function<bool()>& done)
{
    MainThreadQueue& queue = parts_->MainThread;
    while (!done() || queue.Pending() > 0)
    {
        queue.WaitForWork(0.1);
        queue.RunPending();
    }
    // The work has ended: a task asleep between two steps of it (the run's poller) wakes now instead
    // of holding up the exit until its sleep is over.
    parts_->Clock.ReleaseAll();
    parts_->Tasks.JoinAll();
    queue.RunPending();
}

} // namespace parlo::cli

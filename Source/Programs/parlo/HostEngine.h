#pragma once

// The headless editor: the engine context that the parlo host builds around the plugin module.
// It finds the project, picks the engine installation (--engine, else UE_ENGINE_DIR, else none),
// wires the headless adapters (terminal dialogs, real clock, worker threads, HTTP, the project's
// localization targets, the commandlet launcher, the editor registries, the plugin's folder found
// beside this program), logs to the terminal and, for the commands that change the project, to
// <Project>/Saved/Logs/parlo.log, and runs the main loop that pumps the main-thread queue.

#include "EngineLayer/Core/Dialogs.h"
#include "EngineLayer/Core/Engine.h"

#include <functional>
#include <memory>
#include <string>

namespace parlo::cli
{

struct HostOptions
{
    std::string Project = "."; // a .uproject file or the folder holding one
    std::string EngineDir;     // empty: UE_ENGINE_DIR, else no engine
    MessageAnswer StandingAnswer = MessageAnswer::No;
    bool bAnswerGiven = false; // --yes or --no was given: never ask, even on a terminal
    // A request to the service that sends and receives nothing this long fails. Long, because the
    // reply that completes a translation carries the whole archive; connecting has its own short
    // limit (the transport's).
    long StallTimeoutSeconds = 300;
    bool bVerbose = false;         // every log line on the terminal too, not only warnings and errors
    // False for a command that only reads: no log file, so that nothing is written into the project.
    bool bWriteLogFile = true;
};

// Why the host could not be made.
enum class HostError
{
    None,
    Usage, // the user named something that is not there: no project, no editor in the engine folder
    Other, // the project's log file cannot be created
};

class HostEngine
{
public:
    // Builds and installs the engine context. Returns null with `error` and `kind` set when the
    // project cannot be found, the engine folder (--engine, else UE_ENGINE_DIR) holds no editor, or
    // the log file cannot be created. The engine folder is checked before anything is written; with
    // `bWriteLogFile` off nothing is written at all.
    static std::unique_ptr<HostEngine> Create(const HostOptions& options, std::string& error,
                                              HostError& kind);
    ~HostEngine();
    HostEngine(const HostEngine&) = delete;
    HostEngine& operator=(const HostEngine&) = delete;

    EngineContext& Context();
    // The log file, or "" when the host writes none (`bWriteLogFile` off).
    const std::string& LogFilePath() const;

    // The editor's tick: runs main-thread work until `done` holds and no work is queued, then
    // wakes the background tasks asleep on the clock and waits for them (the run's poller returns
    // once it sees the run has ended), then runs what they posted meanwhile.
    void RunMainLoop(const std::function<bool()>& done);

    // Stops the commandlet processes still running (and the processes they started): asked to end
    // (SIGTERM), or killed (SIGKILL). Windows has no request to end that reaches a process without a
    // console, so there both kill. Any thread. Returns how many were still running.
    enum class Stop
    {
        Ask,
        Kill,
    };
    int StopCommandlets(Stop how);

private:
    HostEngine();
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace parlo::cli

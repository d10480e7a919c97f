#pragma once

// The headless editor: the engine context that the parlo host builds around the plugin module.
// It finds the project, picks the engine installation (--engine, else UE_ENGINE_DIR, else none),
// wires the headless adapters (terminal dialogs, real clock, worker threads, HTTP, the project's
// localization targets, the commandlet launcher, the editor registries), logs to the terminal and to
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
    long StallTimeoutSeconds = 60; // a request to the service that receives nothing this long fails
};

class HostEngine
{
public:
    // Builds and installs the engine context. Returns null with `error` set when the project cannot
    // be found (then `bNoProject` is set) or its log file cannot be created.
    static std::unique_ptr<HostEngine> Create(const HostOptions& options, std::string& error,
                                              bool& bNoProject);
    ~HostEngine();
    HostEngine(const HostEngine&) = delete;
    HostEngine& operator=(const HostEngine&) = delete;

    EngineContext& Context();
    const std::string& LogFilePath() const;

    // The editor's tick: runs main-thread work until `done` holds and no work is queued, then
    // wakes the background tasks asleep on the clock and waits for them (the run's poller returns
    // once it sees the run has ended), then runs what they posted meanwhile.
    void RunMainLoop(const std::function<bool()>& done);

private:
    HostEngine();
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace parlo::cli

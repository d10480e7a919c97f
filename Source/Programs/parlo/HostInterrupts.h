#pragma once

// The signal handling of the commands that run commandlets through a host engine (translate,
// restore): the first SIGINT/SIGTERM/SIGHUP asks the engine to exit, asks the running commandlets to
// end (SIGTERM) and then runs the command's own reaction on the engine; when the grace period is over
// they are killed (SIGKILL); a second signal kills them at once and prints
// "parlo <command>: <SIGNAL> again: stopped at once<note>".

#include "Programs/parlo/HostEngine.h"
#include "Programs/parlo/InterruptWatcher.h"

#include <mutex>
#include <functional>
#include <string>

namespace parlo::cli
{

class HostInterrupts
{
public:
    // Make it before any other thread starts (see InterruptWatcher). `onFirst` runs on the watcher's
    // thread with the engine being watched, after the commandlets were asked to end.
    HostInterrupts(std::string command, std::string forcedNote, std::function<void(HostEngine&)> onFirst = {});

    // The engine whose commandlets the signals reach from now on; null when there is none (any more).
    // Once Watch(nullptr) has returned no reaction touches the previous engine, so it may go: call it
    // before the engine is destroyed (a reaction in progress on the watcher's thread is waited for).
    void Watch(HostEngine* engine);
    // The first signal received; 0 while none was.
    int Received() const { return watcher_.Received(); }

private:
    // Runs `reaction` with the watched engine, if there is one, holding the lock that Watch takes.
    void WithEngine(const std::function<void(HostEngine&)>& reaction);

    std::mutex mutex_;
    HostEngine* engine_ = nullptr; // guarded by mutex_
    InterruptWatcher watcher_;
};

} // namespace parlo::cli

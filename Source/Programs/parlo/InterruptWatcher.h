#pragma once

// Ctrl-C (SIGINT), kill (SIGTERM) and a closed terminal (SIGHUP) while parlo works (on Windows the
// console's events in their place: InterruptWatcherWindows.cpp). The signals are
// blocked in every thread and taken by a thread of their own, so that what they set off runs as
// ordinary code rather than in a signal handler: the first signal calls `onSignal` once, and
// `onGraceOver` once kGraceSeconds later if the program is still there (to stop harder what did not
// stop); a second signal calls `onForce` and ends the program at once with exit status 128 +
// signal, for a user who does not want to wait. The callbacks run on the watcher's thread.

#include <atomic>
#include <functional>
#include <thread>

namespace parlo::cli
{

class InterruptWatcher
{
public:
    // Blocks the signals in the calling thread, which every thread started later inherits: make the
    // watcher before any other thread of the program starts.
    InterruptWatcher(std::function<void(int signal)> onSignal, std::function<void()> onGraceOver,
                     std::function<void(int signal)> onForce);

    static constexpr int kGraceSeconds = 5;
    // Stops the watcher's thread. The signals stay blocked: the program is about to end.
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    // The first signal received, 0 while none. Any thread.
    int Received() const { return received_.load(); }

private:
    void Watch();

    std::function<void(int)> onSignal_;
    std::function<void()> onGraceOver_;
    std::function<void(int)> onForce_;
    std::atomic<int> received_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// "SIGINT", "SIGTERM", "SIGHUP" (or "a signal"); on Windows "Ctrl-C", "console closed", "log-off or
// shutdown".
const char* SignalName(int signal);

// How the commands' help names the interruptions and their exit statuses on this system (string
// literals, to be joined into the help texts).
#ifdef _WIN32
#define PARLO_HELP_STOP_REQUESTS "Ctrl-C (or Ctrl-Break, closing the console)"
#define PARLO_HELP_STOP_STATUSES "  129, 130, 143  stopped by closing the console, Ctrl-C or Ctrl-Break, or logging off"
#else
#define PARLO_HELP_STOP_REQUESTS "Ctrl-C (or SIGTERM, SIGHUP)"
#define PARLO_HELP_STOP_STATUSES "  129, 130, 143  stopped by SIGHUP, SIGINT (Ctrl-C) or SIGTERM"
#endif

#ifdef _WIN32
// The console's control handler that the watcher installs: hands Ctrl-C / Ctrl-Break (SIGINT), a
// closed console (SIGHUP) or a log-off / shutdown (SIGTERM) to the watcher's thread and returns
// whether the event was taken; for the last three it does not return, since the system ends the
// program once the handler returns. The system calls it on a thread of its own.
bool HandleConsoleEvent(unsigned long event);
#endif

} // namespace parlo::cli

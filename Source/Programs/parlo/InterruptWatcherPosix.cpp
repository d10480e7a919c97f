/*
 * Implements the watcher on POSIX with sigtimedwait. The constructor blocks the three signals, and
 * a dedicated thread then polls for them in 100 ms steps. Counting those steps both lets the
 * thread notice the destructor's stopping_ flag and times the grace period. The first signal is
 * recorded in received_ by a compare-exchange; any later one takes the forced path.
 */
#include "Programs/parlo/InterruptWatcher.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <unistd.h>

namespace parlo::cli
{
namespace
{

sigset_t WatchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    }
    return "a signal";
}

InterruptWatcher::InterruptWatcher(std::function<void(int)> onSignal, std::function<void()> onGraceOver,
                                   std::function<void(int)> onForce)
    : onSignal_(std::move(onSignal)), onGraceOver_(std::move(onGraceOver)), onForce_(std::move(onForce))
{
    // The mask is set before the thread starts, so the watcher thread inherits it too and the
    // signals stay pending for sigtimedwait instead of ending the process.
    const sigset_t set = WatchedSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread([this] { Watch(); });
}

InterruptWatcher::~InterruptWatcher()
{
    stopping_ = true;
    thread_.join();
}

void InterruptWatcher::Watch()
{
    const sigset_t set = WatchedSignals();
    // A short wait, so that the thread notices when it is to stop.
    const timespec step{0, 100 * 1000 * 1000};
    int stepsUntilGraceOver = -1; // counting down after the first signal
    while (!stopping_)
    {
        const int signal = ::sigtimedwait(&set, nullptr, &step);
        // The countdown is checked before the signal result, so it advances on time-outs as well.
        if (stepsUntilGraceOver > 0 && --stepsUntilGraceOver == 0)
        {
            onGraceOver_();
        }
        if (signal <= 0)
        {
            continue; // time-out or EINTR
        }
        int expected = 0;
        if (received_.compare_exchange_strong(expected, signal))
        {
            // kGraceSeconds 5 times 10 steps of 100 ms gives 50 steps; onGraceOver fires on the
            // step that brings the count to zero, and only once.
            stepsUntilGraceOver = kGraceSeconds * 10;
            onSignal_(signal);
            continue;
        }
        // _exit then skips destructors and atexit handlers, ending with status 128 + signal.
        onForce_(signal);
        ::_exit(128 + signal);
    }
}

} // namespace parlo::cli

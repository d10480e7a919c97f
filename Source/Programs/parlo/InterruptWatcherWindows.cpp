#include "Programs/parlo/InterruptWatcher.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>

// The console's control events stand in for the signals: Ctrl-C and Ctrl-Break for SIGINT, a closed
// console window for SIGHUP, logging off or shutting down for SIGTERM. The system calls the handler
// on a thread of its own; the handler hands the event to the watcher's thread and, for the events
// after which the system ends the program as soon as the handler returns (close, log-off,
// shutdown), waits there until the program has ended, so that the reaction has its time to put the
// project back.

namespace parlo::cli
{
namespace
{

constexpr int kHangUp = 1; // SIGHUP's number, which the Windows headers do not define

struct PendingEvents
{
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;     // events not yet taken by the watcher
    int lastSignal = 0;
};

PendingEvents& Pending()
{
    static PendingEvents pending;
    return pending;
}

int SignalFor(DWORD event)
{
    switch (event)
    {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return SIGINT;
    case CTRL_CLOSE_EVENT:
        return kHangUp;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return SIGTERM;
    }
    return 0;
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    return HandleConsoleEvent(event) ? TRUE : FALSE;
}

} // namespace

bool HandleConsoleEvent(unsigned long event)
{
    const int signal = SignalFor(event);
    if (signal == 0)
    {
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(Pending().mutex);
        ++Pending().count;
        Pending().lastSignal = signal;
    }
    Pending().changed.notify_all();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
    {
        return true; // handled: the program goes on and stops in its own time
    }
    // Returning would end the program at once; the system ends it anyway some seconds later.
    ::Sleep(INFINITE);
    return true;
}

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGINT:
        return "Ctrl-C";
    case SIGTERM:
        return "log-off or shutdown";
    case kHangUp:
        return "console closed";
    }
    return "a console event";
}

InterruptWatcher::InterruptWatcher(std::function<void(int)> onSignal, std::function<void()> onGraceOver,
                                   std::function<void(int)> onForce)
    : onSignal_(std::move(onSignal)), onGraceOver_(std::move(onGraceOver)), onForce_(std::move(onForce))
{
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    thread_ = std::thread([this] { Watch(); });
}

InterruptWatcher::~InterruptWatcher()
{
    stopping_ = true;
    Pending().changed.notify_all();
    thread_.join();
    // The events go back to the system's handling: the program is about to end.
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

void InterruptWatcher::Watch()
{
    std::optional<std::chrono::steady_clock::time_point> graceOver; // set by the first event
    while (!stopping_)
    {
        int signal = 0;
        {
            std::unique_lock<std::mutex> lock(Pending().mutex);
            // A short wait, so that the thread notices when it is to stop.
            Pending().changed.wait_for(lock, std::chrono::milliseconds(100),
                                       [this] { return Pending().count > 0 || stopping_.load(); });
            if (Pending().count > 0)
            {
                --Pending().count;
                signal = Pending().lastSignal;
            }
        }
        if (graceOver && std::chrono::steady_clock::now() >= *graceOver)
        {
            graceOver.reset();
            onGraceOver_();
        }
        if (signal == 0)
        {
            continue;
        }
        int expected = 0;
        if (received_.compare_exchange_strong(expected, signal))
        {
            graceOver = std::chrono::steady_clock::now() + std::chrono::seconds(kGraceSeconds);
            onSignal_(signal);
            continue;
        }
        onForce_(signal);
        std::fflush(nullptr);
        ::ExitProcess(static_cast<UINT>(128 + signal));
    }
}

} // namespace parlo::cli

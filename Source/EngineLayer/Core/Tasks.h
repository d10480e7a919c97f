#pragma once

// The main (editor) thread, background work and time. The engine gives the plugin a main thread
// whose queue it pumps every tick, a task graph for background work, and a clock; these ports
// stand in for them so that tests can run a poller against a stepped clock.

#include <functional>

namespace parlo
{

// Work to run on the main thread. Post may be called from any thread; the work runs later, in the
// order posted, when the owner of the main thread pumps the queue. Never runs work inline.
class IMainThreadQueue
{
public:
    virtual ~IMainThreadQueue() = default;
    virtual void Post(std::function<void()> work) = 0;
};

// Background work ("AsyncTask on any background thread"). Run returns at once; the work runs on
// another thread. Implementations keep track of what they started so that the host can wait for
// it at shut-down.
class IBackgroundTasks
{
public:
    virtual ~IBackgroundTasks() = default;
    virtual void Run(std::function<void()> work) = 0;
};

// Time. Now is seconds since an arbitrary start; Sleep blocks the calling thread for `seconds`
// (0 only yields). Both are safe from any thread.
class IClock
{
public:
    virtual ~IClock() = default;
    virtual double Now() = 0;
    virtual void Sleep(double seconds) = 0;
};

} // namespace parlo

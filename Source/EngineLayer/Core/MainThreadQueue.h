#pragma once

// The headless host's main-thread queue: work posted from any thread waits until the host's main
// loop pumps it (the editor's tick). Thread-safe.

#include "EngineLayer/Core/Tasks.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace parlo
{

class MainThreadQueue : public IMainThreadQueue
{
public:
    // Any thread. Queues the work and wakes a waiting pump.
    void Post(std::function<void()> work) override;

    // Main thread. Runs the work queued when the call began, in order; work posted meanwhile waits
    // for the next call (so a task that re-posts itself cannot starve the loop). Returns how many ran.
    size_t RunPending();
    // Main thread. Blocks until work is queued or `timeoutSeconds` have passed (real time); true when
    // work is waiting.
    bool WaitForWork(double timeoutSeconds);
    size_t Pending() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
};

} // namespace parlo

#pragma once

// A main-thread queue that a test pumps by hand: nothing runs until the test says so, and then on
// the test's own thread (which plays the editor's main thread).

#include "EngineLayer/Core/Tasks.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace parlo::testing
{

class FakeMainThreadQueue : public IMainThreadQueue
{
public:
    // Any thread. Queues the work; never runs it inline.
    void Post(std::function<void()> work) override;

    // Runs the work that was queued when the call began, in order, on the calling thread; work it
    // posts waits for the next call. Returns how many items ran.
    size_t RunPending();
    // Runs work until the queue is empty, including work posted by the work itself, up to
    // `maxItems` items (a guard against work that re-posts itself forever). Returns how many ran.
    size_t RunUntilIdle(size_t maxItems = 100000);
    // Waits (real time) until at least one item is queued; false when `timeoutSeconds` passed first.
    bool WaitForWork(double timeoutSeconds = 10.0);
    // Waits for work and runs it until `done` returns true (checked after each item and before
    // waiting); false when no work arrived within `timeoutSeconds` while `done` was still false.
    bool PumpUntil(const std::function<bool()>& done, double timeoutSeconds = 10.0);

    size_t Pending() const;
    size_t TotalPosted() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    size_t totalPosted_ = 0;
};

} // namespace parlo::testing

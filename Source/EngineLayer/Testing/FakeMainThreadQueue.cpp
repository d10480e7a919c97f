/*
 * Holds posted work in a locked deque that runs only when the test pumps it. Post may come from
 * any thread and wakes WaitForWork. RunPending, RunUntilIdle and PumpUntil run the work on the
 * caller's thread with the lock released, so work can post more work without deadlocking.
 */
#include "EngineLayer/Testing/FakeMainThreadQueue.h"

#include <chrono>

namespace parlo::testing
{

void FakeMainThreadQueue::Post(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        ++totalPosted_;
    }
    // Notified after the lock is dropped; each waiter rechecks the queue itself.
    posted_.notify_all();
}

size_t FakeMainThreadQueue::RunPending()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // The swap takes just the items present now; anything they post lands in the emptied
        // queue_ and waits for the next call.
        batch.swap(queue_);
    }
    for (std::function<void()>& work : batch)
    {
        work();
    }
    return batch.size();
}

size_t FakeMainThreadQueue::RunUntilIdle(size_t maxItems)
{
    size_t ran = 0;
    while (ran < maxItems)
    {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
            {
                break;
            }
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        ++ran;
    }
    return ran;
}

bool FakeMainThreadQueue::WaitForWork(double timeoutSeconds)
{
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                            [this] { return !queue_.empty(); });
}

bool FakeMainThreadQueue::PumpUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    for (;;)
    {
        RunUntilIdle();
        if (done())
        {
            return true;
        }
        if (!WaitForWork(timeoutSeconds))
        {
            // Each round gives WaitForWork a fresh timeout, so the limit is the longest quiet gap,
            // not the total time; done is asked once more before giving up.
            return done();
        }
    }
}

size_t FakeMainThreadQueue::Pending() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

size_t FakeMainThreadQueue::TotalPosted() const
{
    std::lock_guard lock(mutex_);
    return totalPosted_;
}

} // namespace parlo::testing

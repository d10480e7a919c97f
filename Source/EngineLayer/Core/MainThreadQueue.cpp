/*
 * Post appends under the mutex and wakes waiters; RunPending swaps the whole deque out under the
 * lock and runs it unlocked, so running work can Post without deadlock, and what it posts waits
 * for the next call.
 */
#include "EngineLayer/Core/MainThreadQueue.h"

#include <chrono>

namespace parlo
{

void MainThreadQueue::Post(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    posted_.notify_all();
}

size_t MainThreadQueue::RunPending()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    for (std::function<void()>& work : batch)
    {
        work();
    }
    return batch.size();
}

bool MainThreadQueue::WaitForWork(double timeoutSeconds)
{
    std::unique_lock lock(mutex_);
    // A zero or negative timeout checks the queue once without waiting; the predicate also covers
    // work posted before the wait and spurious wakeups.
    return posted_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0),
                            [this] { return !queue_.empty(); });
}

size_t MainThreadQueue::Pending() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace parlo

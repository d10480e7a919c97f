/*
 * Runs each background task on its own std::thread and keeps the threads in threads_ until JoinAll
 * joins them. A single mutex guards the thread list and both counters. Tasks capture `this`, so
 * the destructor joins them before the object goes away.
 */
#include "EngineLayer/Core/ThreadTasks.h"

namespace parlo
{

ThreadTasks::~ThreadTasks()
{
    JoinAll();
}

void ThreadTasks::Run(std::function<void()> work)
{
    std::lock_guard lock(mutex_);
    // Counted under the lock before the thread exists, so Started never trails a running task.
    ++started_;
    threads_.emplace_back(
        [this, work = std::move(work)]
        {
            work();
            // Counted only after the work has returned.
            std::lock_guard done(mutex_);
            ++finished_;
        });
}

void ThreadTasks::JoinAll()
{
    for (;;)
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            // Swapped out so that the lock is not held while joining. Tasks started meanwhile land
            // in threads_ and are joined on the next pass.
            threads.swap(threads_);
        }
        if (threads.empty())
        {
            return;
        }
        for (std::thread& thread : threads)
        {
            thread.join();
        }
    }
}

size_t ThreadTasks::Started() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

size_t ThreadTasks::Finished() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

} // namespace parlo

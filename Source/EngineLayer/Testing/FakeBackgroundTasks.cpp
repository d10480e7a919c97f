/*
 * Runs each job on its own std::thread, counting jobs started and finished under a mutex, and
 * joins every thread in JoinAll or on destruction.
 */
#include "EngineLayer/Testing/FakeBackgroundTasks.h"

namespace parlo::testing
{

FakeBackgroundTasks::~FakeBackgroundTasks()
{
    JoinAll();
}

void FakeBackgroundTasks::Run(std::function<void()> work)
{
    std::lock_guard lock(mutex_);
    ++started_;
    threads_.emplace_back(
        [this, work = std::move(work)]
        {
            work();
            std::lock_guard done(mutex_);
            ++finished_;
        });
}

void FakeBackgroundTasks::JoinAll()
{
    for (;;)
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            // The threads are swapped out and joined without the lock, because each finishing job
            // locks mutex_ to count itself. A job that runs more work adds threads during the
            // join, so the loop repeats until a pass finds none.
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

size_t FakeBackgroundTasks::Started() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

size_t FakeBackgroundTasks::Finished() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

} // namespace parlo::testing

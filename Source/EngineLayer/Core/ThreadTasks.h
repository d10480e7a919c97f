#pragma once

// Background tasks, each on a thread of its own (the plugin starts one poller per run, so a pool
// would buy nothing). The host joins them at shut-down. Thread-safe.

#include "EngineLayer/Core/Tasks.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace parlo
{

class ThreadTasks : public IBackgroundTasks
{
public:
    ThreadTasks() = default;
    ~ThreadTasks() override; // joins every task
    ThreadTasks(const ThreadTasks&) = delete;
    ThreadTasks& operator=(const ThreadTasks&) = delete;

    // Any thread. Starts the work on a new thread and returns at once.
    void Run(std::function<void()> work) override;
    // Waits until every task started so far, and every task those start meanwhile, has returned.
    // Not from a task's own thread.
    void JoinAll();
    size_t Started() const;  // how many tasks were started in all
    size_t Finished() const; // how many of them have returned

private:
    mutable std::mutex mutex_;
    std::vector<std::thread> threads_;
    size_t started_ = 0;
    size_t finished_ = 0;
};

} // namespace parlo

#pragma once

// Background tasks on real threads, as the engine's task graph would run them, that a test can
// count and join.

#include "EngineLayer/Core/Tasks.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace parlo::testing
{

class FakeBackgroundTasks : public IBackgroundTasks
{
public:
    ~FakeBackgroundTasks() override; // joins every thread
    // Any thread. Starts `work` on a new thread and returns at once.
    void Run(std::function<void()> work) override;
    // Waits for every thread started so far (and for threads those start meanwhile).
    void JoinAll();
    size_t Started() const;  // how many tasks were started in all
    size_t Finished() const; // how many of them have returned

private:
    mutable std::mutex mutex_;
    std::vector<std::thread> threads_;
    size_t started_ = 0;
    size_t finished_ = 0;
};

} // namespace parlo::testing

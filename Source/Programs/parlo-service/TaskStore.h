#pragma once

// The translation tasks the service holds in memory: queued, worked on by a fixed set of worker
// threads, and kept after they finish until nobody has asked about them for the task lifetime.
// All operations are thread-safe.

#include "Programs/parlo-service/LocalizationJob.h"
#include "Programs/parlo-service/TaskRecord.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace parlo::service
{

struct TaskLimits
{
    size_t workers = 2;
    size_t maxTasks = 32;                            // tasks held at once, finished ones included
    std::chrono::milliseconds lifetime{3600 * 1000}; // how long a finished task waits to be asked for
};

class TaskStore
{
public:
    explicit TaskStore(TaskLimits limits);
    // Lets the workers finish the task in hand, then stops them; queued tasks are dropped.
    ~TaskStore();

    TaskStore(const TaskStore&) = delete;
    TaskStore& operator=(const TaskStore&) = delete;

    // Queues a task and returns its record, or nothing when the store is full (`error` says so).
    // `owner` is the API key that made the upload (empty without keys); only it may ask later.
    std::optional<TaskRecord> Add(JobPlan plan, int32_t userId, std::string owner, std::string& error);

    // The current state of task `id` as its owner may see it: progress, and when done the returned
    // archive and summary. Nothing for an unknown, expired or foreign task. A failed task gives its
    // reason in `failure`.
    std::optional<TaskRecord> Query(int32_t id, const std::string& owner, std::string& failure);

private:
    struct Task;

    void Work();
    void DropExpired(std::chrono::steady_clock::time_point now); // with mutex_ held
    int32_t NewId();                                             // with mutex_ held

    TaskLimits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<int32_t, std::shared_ptr<Task>> tasks_;
    std::deque<std::shared_ptr<Task>> queue_;
    std::mt19937 random_;
    std::vector<std::thread> workers_;
};

} // namespace parlo::service

#pragma once

// The translation tasks the service holds in memory: queued, worked on by a fixed set of worker
// threads, and kept after they finish until nobody has asked about them for the task lifetime.
// The number of tasks held is bounded; when the bound is reached, a new task takes the place of the
// oldest finished task whose result has been delivered (a client may still ask for it again, but it
// has what it came for). Only tasks that are still translating, or whose result nobody has fetched
// yet, keep a new one out. All operations are thread-safe.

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

// The tasks held, by state.
struct TaskCounts
{
    size_t translating = 0; // queued or being translated
    size_t waiting = 0;     // finished, result not yet delivered
    size_t delivered = 0;   // finished, result delivered at least once
};

class TaskStore
{
public:
    explicit TaskStore(TaskLimits limits);
    // Lets the workers finish the task in hand, then stops them; queued tasks are dropped.
    ~TaskStore();

    TaskStore(const TaskStore&) = delete;
    TaskStore& operator=(const TaskStore&) = delete;

    // Queues a task and returns its record. When `maxTasks` are held already, the oldest delivered
    // task (by upload) is dropped to make room; when none of them is delivered, nothing is queued
    // and `error` says how many are translating and how many wait to be fetched.
    // `owner` is the API key that made the upload (empty without keys); only it may ask later.
    std::optional<TaskRecord> Add(JobPlan plan, int32_t userId, std::string owner, std::string& error);

    // The current state of task `id` as its owner may see it: progress, and when done the returned
    // archive and summary. Nothing for an unknown, expired, dropped or foreign task. A failed task
    // gives its reason in `failure`. Answering a finished task delivers its result.
    std::optional<TaskRecord> Query(int32_t id, const std::string& owner, std::string& failure);

    // How many tasks are held in each state (expired ones no longer count).
    TaskCounts Counts();

private:
    struct Task;

    void Work();
    void DropExpired(std::chrono::steady_clock::time_point now); // with mutex_ held
    bool DropOldestDelivered();                                  // with mutex_ held
    TaskCounts CountsLocked() const;                             // with mutex_ held
    int32_t NewId();                                             // with mutex_ held

    TaskLimits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<int32_t, std::shared_ptr<Task>> tasks_;
    uint64_t uploads_ = 0; // tasks ever added: gives each its place in upload order
    std::deque<std::shared_ptr<Task>> queue_;
    std::mt19937 random_;
    std::vector<std::thread> workers_;
};

} // namespace parlo::service

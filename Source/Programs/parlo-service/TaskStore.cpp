/*
 * Holds translation tasks in a map keyed by random id and runs them on worker threads fed from a
 * queue. Add registers a task under the mutex, makes room by evicting the oldest delivered task,
 * and wakes one worker. Work takes tasks off the queue, runs each job outside the lock and records
 * the result. Query copies the record, adds progress and marks a finished task delivered. Expiry
 * is applied lazily on every Add, Query and Counts call, and each Task is shared between the map,
 * the queue and the worker running it, so erasing it from the map leaves a running job intact.
 */
#include "Programs/parlo-service/TaskStore.h"

#include "EngineLayer/Core/Base64.h"

#include <algorithm>

namespace parlo::service
{
namespace
{

// The returned archive travels with 67 added to every byte; the plugin subtracts it again.
constexpr uint8_t kReturnShift = 67;

} // namespace

struct TaskStore::Task
{
    TaskRecord record; // as first sent; progress fields are filled in on every query
    std::string owner;
    JobPlan plan; // owned by the worker once queued
    size_t totalTexts = 0;
    JobProgress progress;
    uint64_t upload = 0; // place in upload order
    // Guarded by the store's mutex:
    bool finished = false;
    bool delivered = false; // a query has answered with the finished task's result
    std::string failure;
    // Refreshed by every query and on finishing; expiry is measured from it.
    std::chrono::steady_clock::time_point lastTouched;
};

// The generator is seeded once from random_device, and at least one worker is started even when
// the limits ask for zero.
TaskStore::TaskStore(TaskLimits limits) : limits_(limits), random_(std::random_device{}())
{
    for (size_t i = 0; i < std::max<size_t>(limits_.workers, 1); ++i)
    {
        workers_.emplace_back([this] { Work(); });
    }
}

// stopping_ is set under the lock so that a worker cannot miss it between checking its predicate
// and going to sleep.
TaskStore::~TaskStore()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
    {
        worker.join();
    }
}

int32_t TaskStore::NewId()
{
    // Random numbers, so that one client cannot guess another's task.
    std::uniform_int_distribution<int32_t> pick(100000, INT32_MAX);
    // Retries on a collision. Held tasks are bounded by maxTasks and the range is over two billion
    // wide, so a repeat is rare.
    for (;;)
    {
        const int32_t id = pick(random_);
        if (tasks_.find(id) == tasks_.end())
        {
            return id;
        }
    }
}

void TaskStore::DropExpired(std::chrono::steady_clock::time_point now)
{
    for (auto it = tasks_.begin(); it != tasks_.end();)
    {
        const Task& task = *it->second;
        // Only finished tasks expire, and each query restarts the clock, so a task polled more
        // often than the lifetime stays held.
        if (task.finished && now - task.lastTouched > limits_.lifetime)
        {
            it = tasks_.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

bool TaskStore::DropOldestDelivered()
{
    auto oldest = tasks_.end();
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
    {
        // Upload numbers only grow, so the smallest one is the oldest task. Undelivered tasks are
        // never picked.
        if (it->second->delivered && (oldest == tasks_.end() || it->second->upload < oldest->second->upload))
        {
            oldest = it;
        }
    }
    if (oldest == tasks_.end())
    {
        return false;
    }
    tasks_.erase(oldest);
    return true;
}

TaskCounts TaskStore::CountsLocked() const
{
    TaskCounts counts;
    for (const auto& [id, task] : tasks_)
    {
        // The nested conditional picks which counter to increment: unfinished counts as
        // translating, finished and delivered as delivered, and any other finished task as
        // waiting.
        ++(!task->finished ? counts.translating : task->delivered ? counts.delivered : counts.waiting);
    }
    return counts;
}

TaskCounts TaskStore::Counts()
{
    std::lock_guard lock(mutex_);
    DropExpired(std::chrono::steady_clock::now());
    return CountsLocked();
}

std::optional<TaskRecord> TaskStore::Add(JobPlan plan, int32_t userId, std::string owner, std::string& error)
{
    auto task = std::make_shared<Task>();
    task->owner = std::move(owner);
    task->plan = std::move(plan);
    task->totalTexts = task->plan.totalTexts;
    task->record.userId = userId;
    // Character totals above INT32_MAX are clamped so they fit the int32 record field.
    task->record.charCount = static_cast<int32_t>(std::min<int64_t>(task->plan.totalChars, INT32_MAX));

    // The task is built before the lock is taken, so moving the plan does not hold up other
    // callers.
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    DropExpired(now);
    // Each pass evicts one delivered task. With maxTasks 3 and three delivered tasks, one is
    // dropped and the loop ends at size 2.
    while (tasks_.size() >= std::max<size_t>(limits_.maxTasks, 1))
    {
        if (!DropOldestDelivered())
        {
            const TaskCounts counts = CountsLocked();
            error = "The service is busy: it holds " + std::to_string(tasks_.size()) +
                    (tasks_.size() == 1 ? " task" : " tasks") + ", as many as it may, and all are in use (" +
                    std::to_string(counts.translating) + " still translating, " +
                    std::to_string(counts.waiting) +
                    " finished and waiting to be fetched). Try again when a task has been fetched.";
            return std::nullopt;
        }
    }
    // The id and upload number are drawn only after room is made, so a refused upload uses up
    // neither.
    task->record.taskIds = {NewId()};
    task->upload = ++uploads_;
    task->lastTouched = now;
    tasks_[task->record.taskIds[0]] = task;
    queue_.push_back(task);
    wake_.notify_one();
    // The copy returned here holds only the id, user and character count, because the worker has
    // not filled anything in yet.
    return task->record;
}

std::optional<TaskRecord> TaskStore::Query(int32_t id, const std::string& owner, std::string& failure)
{
    std::shared_ptr<Task> task;
    TaskRecord record;
    bool finished = false;
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        DropExpired(now);
        const auto found = tasks_.find(id);
        if (found == tasks_.end() || found->second->owner != owner)
        {
            // A task owned by another key looks exactly like a missing one.
            return std::nullopt;
        }
        task = found->second;
        task->lastTouched = now;
        finished = task->finished;
        // Delivery is recorded only once the task has finished. Queries made during translation
        // leave it undelivered, and so protected from eviction.
        task->delivered = task->delivered || finished;
        failure = task->failure;
        record = task->record;
    }
    // The progress counters are read after the lock is released. The local pointer keeps the task
    // alive even if it is dropped from the map meanwhile.
    record.completedCharCount = static_cast<int32_t>(std::min<int64_t>(task->progress.doneChars, INT32_MAX));
    record.usedCharCount = static_cast<int32_t>(std::min<int64_t>(task->progress.translatedChars, INT32_MAX));
    if (finished)
    {
        record.completionProgress = 100.0;
        return record;
    }
    // Packing the result counts as one more step, so 100 is only reached with the result.
    const double done = static_cast<double>(task->progress.doneTexts);
    const double total = static_cast<double>(task->totalTexts + 1);
    record.completionProgress = std::min(99.0, 100.0 * done / total);
    return record;
}

void TaskStore::Work()
{
    for (;;)
    {
        std::shared_ptr<Task> task;
        {
            std::unique_lock lock(mutex_);
            // stopping_ is checked before the queue, so tasks still queued at shutdown are never
            // run.
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
            {
                return;
            }
            task = queue_.front();
            queue_.pop_front();
        }
        // The job runs without the lock, so queries and uploads proceed while it translates.
        JobResult result = RunJob(task->plan, task->progress);
        for (uint8_t& byte : result.returnedArchive)
        {
            // The addition wraps modulo 256, so a byte of 200 is sent as 11.
            byte = static_cast<uint8_t>(byte + kReturnShift);
        }
        const std::string fileB64 =
            result.error.empty() ? Base64Encode(result.returnedArchive) : std::string();
        task->plan = JobPlan(); // the archives are in the result now

        std::lock_guard lock(mutex_);
        task->record.fileB64 = fileB64;
        task->record.resultMsg = result.summary;
        task->failure = result.error;
        task->finished = true;
        task->lastTouched = std::chrono::steady_clock::now();
    }
}

} // namespace parlo::service

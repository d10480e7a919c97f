/*
 * Tests the eviction rule of TaskStore, and checks that a store with a small bound keeps accepting
 * uploads as long as their results are fetched. A held backend keeps chosen tasks translating
 * until it is released, while plans without cultures finish at once. Each case builds a store
 * sized to its tasks and drives each task to its target state. It then adds one more upload and
 * checks which task, if any, was dropped.
 */
#include "Programs/parlo-service/TaskStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace parlo::service
{
namespace
{

using namespace std::chrono_literals;

// A backend that holds every call until it is released: its tasks stay "translating".
class HeldBackend final : public Translator
{
public:
    std::string Name() const override { return "held"; }

    // Blocks every caller until Release. Then it returns each text unchanged as its own
    // translation, with an empty second member.
    BatchTranslation Translate(const std::vector<std::string>& texts) override
    {
        std::unique_lock lock(mutex_);
        releasedChanged_.wait(lock, [this] { return released_; });
        return {std::vector<std::optional<std::string>>(texts.begin(), texts.end()), ""};
    }

    // released_ is set under the lock and all waiters are woken, so calls already blocked and
    // later calls both return.
    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        releasedChanged_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
};

// Work that finishes at once (no culture), or that waits for `backend` (one text to translate).
JobPlan Plan(HeldBackend* backend = nullptr)
{
    JobPlan plan;
    if (backend != nullptr)
    {
        CultureWork work;
        work.memberName = "Game/de/Game.archive";
        work.target = "Game";
        work.culture = "de";
        work.translator = backend;
        // One entry with the text "Hello", matching totalTexts 1 and totalChars 5.
        work.archive.root.children.push_back({{"Hello"}, {}, "Greeting"});
        plan.cultures.push_back(std::move(work));
        plan.totalTexts = 1;
        plan.totalChars = 5;
    }
    return plan;
}

enum class Held
{
    Translating,
    Waiting,   // finished, result not fetched
    Delivered, // finished, result fetched
};

struct EvictionCase
{
    const char* what;
    std::vector<Held> held; // the tasks in the store, in upload order, when a new one comes
    int dropped;            // index of the task that makes room; -1: the upload is refused
    const char* refusal;    // part of the message when refused
};

TEST(TaskStore, MakesRoomWithTheOldestDeliveredTaskAndRefusesOnlyWhenNoneIsDelivered)
{
    using enum Held;
    // In the second case the oldest delivered task is at index 1, since index 0 is only waiting.
    const EvictionCase cases[] = {
        {"all delivered", {Delivered, Delivered, Delivered}, 0, nullptr},
        {"some undelivered", {Waiting, Delivered, Translating, Delivered}, 1, nullptr},
        {"one delivered among the rest", {Translating, Waiting, Delivered}, 2, nullptr},
        {"all translating",
         {Translating, Translating, Translating},
         -1,
         "it holds 3 tasks, as many as it may, and all are in use (3 still translating, 0 finished and "
         "waiting to be fetched)"},
        {"translating or waiting",
         {Waiting, Translating, Waiting},
         -1,
         "(1 still translating, 2 finished and waiting to be fetched). Try again when a task has been "
         "fetched."},
    };
    for (const EvictionCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        HeldBackend backend;
        TaskLimits limits;
        // Without a worker per task, a task that finishes at once but is queued behind a held one
        // would never run, and could not reach Waiting or Delivered.
        limits.workers = test.held.size(); // every held task is worked on at once
        limits.maxTasks = test.held.size();
        TaskStore store(limits);
        // Declared after the store, so it is destroyed first. It unblocks the held translations
        // before the store's destructor joins the workers, which would otherwise wait forever.
        struct ReleaseAtEnd
        {
            HeldBackend& backend;
            ~ReleaseAtEnd() { backend.Release(); } // before the store waits for its workers
        } releaseAtEnd{backend};

        std::vector<int32_t> ids;
        size_t translating = 0;
        for (const Held state : test.held)
        {
            std::string error;
            const auto record = store.Add(Plan(state == Translating ? &backend : nullptr), 0, "", error);
            ASSERT_TRUE(record) << error;
            ids.push_back(record->taskIds.at(0));
            translating += state == Translating;
            // Wait for the task to finish without fetching it.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            // Counts delivers nothing, so polling it lets a task finish while leaving it waiting.
            while (store.Counts().translating != translating && std::chrono::steady_clock::now() < deadline)
            {
                std::this_thread::sleep_for(2ms);
            }
            ASSERT_EQ(store.Counts().translating, translating);
            if (state == Delivered)
            {
                std::string failure;
                // Only a query made after the task has finished marks it delivered.
                const auto done = store.Query(ids.back(), "", failure);
                ASSERT_TRUE(done);
                EXPECT_EQ(done->completionProgress, 100.0);
            }
        }

        std::string error;
        const auto added = store.Add(Plan(), 0, "", error);

        EXPECT_EQ(added.has_value(), test.dropped >= 0) << error;
        if (test.refusal != nullptr)
        {
            EXPECT_EQ(error.rfind("The service is busy: ", 0), 0u) << error;
            EXPECT_NE(error.find(test.refusal), std::string::npos) << error;
        }
        const TaskCounts counts = store.Counts();
        // Either one task was dropped and one added, or nothing changed on refusal, so the total
        // stays at the number held.
        EXPECT_EQ(counts.translating + counts.waiting + counts.delivered, test.held.size());
        for (size_t i = 0; i < ids.size(); ++i)
        {
            std::string failure;
            // The dropped task is gone, and every other task answers, including those still
            // translating.
            EXPECT_EQ(store.Query(ids[i], "", failure).has_value(), static_cast<int>(i) != test.dropped)
                << "task " << i;
        }
    }
}

// The store has room for two tasks and each result is fetched before the next upload. Every new
// upload therefore evicts the oldest delivered task, and all twenty uploads succeed.
TEST(TaskStore, TakesAnyNumberOfUploadsInTurnWhenEachResultIsFetched)
{
    TaskLimits limits;
    limits.maxTasks = 2;
    TaskStore store(limits);
    for (int upload = 0; upload < 20; ++upload)
    {
        std::string error;
        const auto record = store.Add(Plan(), 0, "", error);
        ASSERT_TRUE(record) << "upload " << upload << ": " << error;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::optional<TaskRecord> state;
        do
        {
            std::string failure;
            state = store.Query(record->taskIds.at(0), "", failure);
            ASSERT_TRUE(state);
            std::this_thread::sleep_for(1ms);
        } while (state->completionProgress < 100.0 && std::chrono::steady_clock::now() < deadline);
        ASSERT_EQ(state->completionProgress, 100.0);
        EXPECT_LE(store.Counts().delivered, 2u);
    }
}

} // namespace
} // namespace parlo::service

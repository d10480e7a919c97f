/*
 * Tests the main-thread queue, the thread task runner and the system clock. The queue tests post
 * from other threads and pump on the test thread, checking order, the thread the work runs on, and
 * that work posted while pumping waits for the next pump. The other tests check that JoinAll also
 * waits for tasks started by tasks, and that ReleaseAll cuts sleeps short.
 */
#include "EngineLayer/Core/MainThreadQueue.h"
#include "EngineLayer/Headless/SystemClock.h"
#include "EngineLayer/Core/ThreadTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace parlo
{
namespace
{

TEST(MainThreadQueueTest, WorkRunsOnlyWhenPumpedInOrderOnThePumpingThread)
{
    MainThreadQueue queue;
    std::vector<int> ran;
    std::vector<std::thread::id> threads;
    std::thread poster(
        [&]
        {
            for (int i = 0; i < 3; ++i)
            {
                queue.Post(
                    [&, i]
                    {
                        ran.push_back(i);
                        threads.push_back(std::this_thread::get_id());
                    });
            }
        });
    // Joining first guarantees that all three posts are queued; none of them has run, since only
    // RunPending runs work.
    poster.join();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(queue.Pending(), 3u);
    EXPECT_EQ(queue.RunPending(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    for (std::thread::id id : threads)
    {
        // Every item ran on the pumping thread, not on the thread that posted it.
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST(MainThreadQueueTest, WorkPostedWhileRunningWaitsForTheNextPump)
{
    MainThreadQueue queue;
    int runs = 0;
    // The lambda holds `again` by reference and posts a copy of itself each time it runs.
    std::function<void()> again = [&]
    {
        ++runs;
        queue.Post(again);
    };
    queue.Post(again);
    // Only the item queued before the call runs; the copy it posts is left for the second pump.
    EXPECT_EQ(queue.RunPending(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queue.Pending(), 1u);
    EXPECT_EQ(queue.RunPending(), 1u);
    EXPECT_EQ(runs, 2);
}

TEST(MainThreadQueueTest, WaitForWorkWakesWhenAnotherThreadPosts)
{
    MainThreadQueue queue;
    // With nothing queued a zero timeout returns false at once.
    EXPECT_FALSE(queue.WaitForWork(0.0));
    std::thread poster([&] { queue.Post([] {}); });
    // The wait returns as soon as the post lands; thirty seconds only bounds a hang.
    EXPECT_TRUE(queue.WaitForWork(30.0));
    poster.join();
    EXPECT_EQ(queue.RunPending(), 1u);
}

TEST(ThreadTasksTest, JoinAllWaitsForEveryTaskAndTheTasksTheyStart)
{
    std::atomic<int> done{0};
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    {
        ThreadTasks tasks;
        for (int i = 0; i < 4; ++i)
        {
            tasks.Run(
                [&]
                {
                    {
                        std::lock_guard lock(mutex);
                        threads.push_back(std::this_thread::get_id());
                    }
                    // Each of the four tasks starts one more, so 8 increments in all, and JoinAll
                    // must wait for the nested ones too.
                    tasks.Run([&] { ++done; });
                    ++done;
                });
        }
        tasks.JoinAll();
        EXPECT_EQ(done.load(), 8);
        EXPECT_EQ(tasks.Started(), tasks.Finished());
    }
    for (std::thread::id id : threads)
    {
        // Each outer task ran on a thread other than the test's.
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(SystemClockTest, TimeMovesForwardAcrossASleep)
{
    SystemClock clock;
    const double before = clock.Now();
    clock.Sleep(0.01);
    clock.Sleep(0); // only yields
    EXPECT_GT(clock.Now(), before);
}

TEST(SystemClockTest, ReleaseAllWakesSleepersAndLaterSleepsReturnAtOnce)
{
    SystemClock clock;
    const double before = clock.Now();
    std::thread sleeper([&] { clock.Sleep(60.0); });
    // The pause gives the sleeper time to enter its sixty-second sleep before it is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    clock.ReleaseAll();
    sleeper.join();
    clock.Sleep(60.0);
    // Both sixty-second sleeps returned early, well within thirty seconds in total.
    EXPECT_LT(clock.Now() - before, 30.0);
}

} // namespace
} // namespace parlo

/*
 * Tests the Windows watcher by calling HandleConsoleEvent from a separate thread, as the system
 * would. A single Ctrl-C must reach onSignal once and the grace callback once. An unknown event
 * must be declined. A second Ctrl-C must end the process with 128 + SIGINT. SignalName must give
 * the console wording.
 */
#include "Programs/parlo/InterruptWatcher.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <csignal>
#include <mutex>
#include <vector>

// The console's control events as the watcher sees them. A console to send real events through is
// not there when tests run (under Wine nor in a service), so the tests call the handler the watcher
// installs, as the system does: from a thread of their own.

namespace parlo::cli
{
namespace
{

// Collects what the watcher's callbacks report. They run on the watcher's thread, so every field
// is touched under mutex and each change is announced on changed.
struct Reactions
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> signals;
    int graceOver = 0;

    bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns false if done still fails after limit, turning a lost callback into a failed
        // assertion instead of a hang.
        return changed.wait_for(lock, limit, done);
    }
};

TEST(InterruptWatcherWindows, CtrlCReachesTheWatcherOnceAndTheGraceRunsOut)
{
    Reactions seen;
    InterruptWatcher watcher(
        [&seen](int signal)
        {
            const std::lock_guard<std::mutex> lock(seen.mutex);
            seen.signals.push_back(signal);
            seen.changed.notify_all();
        },
        [&seen]
        {
            const std::lock_guard<std::mutex> lock(seen.mutex);
            ++seen.graceOver;
            seen.changed.notify_all();
        },
        [](int) { ADD_FAILURE() << "a single Ctrl-C must not stop the program at once"; });
    EXPECT_EQ(watcher.Received(), 0);

    bool taken = false;
    // Ctrl-C is an event after which the handler returns, so this join does not block.
    std::thread system([&taken] { taken = HandleConsoleEvent(CTRL_C_EVENT); });
    system.join();
    EXPECT_TRUE(taken) << "Ctrl-C is handled: the program goes on and stops in its own time";
    ASSERT_TRUE(seen.WaitFor([&seen] { return !seen.signals.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(seen.signals, std::vector<int>{SIGINT});
    EXPECT_EQ(watcher.Received(), SIGINT);
    EXPECT_STREQ(SignalName(watcher.Received()), "Ctrl-C");

    // The limit leaves ten seconds beyond the grace period for the 100 ms polling and a slow
    // machine.
    ASSERT_TRUE(seen.WaitFor([&seen] { return seen.graceOver > 0; },
                             std::chrono::seconds(InterruptWatcher::kGraceSeconds + 10)));
    EXPECT_EQ(seen.graceOver, 1);
    EXPECT_EQ(seen.signals.size(), 1u);
}

TEST(InterruptWatcherWindows, EventsThatAreNoStopRequestAreLeftToTheSystem)
{
    InterruptWatcher watcher([](int) { ADD_FAILURE(); }, [] {}, [](int) { ADD_FAILURE(); });
    EXPECT_FALSE(HandleConsoleEvent(0x7F)); // an event this program does not know
    EXPECT_EQ(watcher.Received(), 0);
}

TEST(InterruptWatcherWindowsDeathTest, ASecondCtrlCStopsAtOnceWithTheSignalsStatus)
{
    // Both events are queued. The watcher takes the first through the compare-exchange, and the
    // second then finds received_ set, so onForce prints and ExitProcess ends the child well
    // before the sleep is over.
    EXPECT_EXIT(
        {
            InterruptWatcher watcher([](int) {}, [] {},
                                     [](int signal)
                                     { std::fprintf(stderr, "forced by %s\n", SignalName(signal)); });
            HandleConsoleEvent(CTRL_C_EVENT);
            HandleConsoleEvent(CTRL_BREAK_EVENT);
            ::Sleep(10000);
        },
        ::testing::ExitedWithCode(128 + SIGINT), "forced by Ctrl-C");
}

TEST(InterruptWatcherWindows, TheConsoleEventsAreNamedForTheUser)
{
    EXPECT_STREQ(SignalName(SIGINT), "Ctrl-C");
    EXPECT_STREQ(SignalName(1), "console closed");
    EXPECT_STREQ(SignalName(SIGTERM), "log-off or shutdown");
}

} // namespace
} // namespace parlo::cli

#include "EngineLayer/Testing/FakeEngine.h"

#include "EngineLayer/Core/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace parlo::testing
{
namespace
{

TEST(ManualClockTest, SleepersWakeOnlyWhenVirtualTimeReachesTheirDeadline)
{
    ManualClock clock(100.0);
    std::atomic<int> woke{0};
    std::thread sleeper(
        [&]
        {
            clock.Sleep(1.0);
            ++woke;
            clock.Sleep(2.0);
            ++woke;
        });
    ASSERT_TRUE(clock.WaitForSleepers(1));
    clock.Advance(0.5);
    EXPECT_EQ(woke.load(), 0);
    EXPECT_EQ(clock.Sleepers(), 1u);
    clock.Advance(0.5);
    ASSERT_TRUE(clock.WaitForSleepCalls(2));
    ASSERT_TRUE(clock.WaitForSleepers(1)); // now in the second sleep
    EXPECT_EQ(woke.load(), 1);
    clock.Advance(2.0);
    sleeper.join();
    EXPECT_EQ(woke.load(), 2);
    EXPECT_DOUBLE_EQ(clock.Now(), 103.0);
    EXPECT_EQ(clock.SleepCalls(), (std::vector<double>{1.0, 2.0}));
    clock.Sleep(0); // returns at once
    EXPECT_EQ(clock.SleepCalls().size(), 3u);
}

TEST(ManualClockTest, ReleaseAllWakesSleepersAndDisarmsLaterSleeps)
{
    ManualClock clock;
    std::thread sleeper(
        [&]
        {
            clock.Sleep(1000.0);
            clock.Sleep(1000.0);
        });
    ASSERT_TRUE(clock.WaitForSleepers(1));
    clock.ReleaseAll();
    sleeper.join();
    EXPECT_EQ(clock.Sleepers(), 0u);
    EXPECT_DOUBLE_EQ(clock.Now(), 0.0);
}

TEST(FakeHttpTest, RepliesAreDeliveredOnlyThroughTheMainQueue)
{
    FakeMainThreadQueue mainThread;
    FakeHttp http(mainThread);
    std::vector<HttpReply> replies;
    auto record = [&](const HttpReply& reply) { replies.push_back(reply); };

    http.QueueReply(200, "{\"Status\":1}");
    http.Process(HttpRequest{"http://h/api/ue/checkupdate", "POST", {{"Rnd", "5"}}, {}}, record);
    http.Process(HttpRequest{"http://h/api/ueparlo/upload", "POST", {}, {'P', 'K'}}, record);
    EXPECT_TRUE(replies.empty()); // never inline
    EXPECT_EQ(http.PendingCount(), 1u);
    mainThread.RunUntilIdle();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].StatusCode, 200);

    EXPECT_TRUE(http.FailNext("Connection refused"));
    EXPECT_FALSE(http.CompleteNext(200, "")); // nothing pending any more
    mainThread.RunUntilIdle();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].StatusCode, 0);
    EXPECT_EQ(replies[1].Body, "Connection refused");
    EXPECT_FALSE(replies[1].bSucceeded);

    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Rnd"), "5");
    EXPECT_EQ(requests[0].Header("Missing"), "");
    EXPECT_EQ(requests[1].BodyText(), "PK");
    EXPECT_TRUE(requests[1].bCompleted);
}

TEST(FakeHttpTest, FailureSwitchAndRequestsFromOtherThreads)
{
    FakeMainThreadQueue mainThread;
    FakeHttp http(mainThread);
    http.SetFailAll(true, "Timeout was reached");
    std::optional<HttpReply> reply;
    std::thread poller(
        [&] {
            http.Process(HttpRequest{"http://h/s", "POST", {}, {}}, [&](const HttpReply& r) { reply = r; });
        });
    ASSERT_TRUE(http.WaitForRequests(1));
    poller.join();
    ASSERT_TRUE(mainThread.PumpUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->StatusCode, 0);
    EXPECT_EQ(reply->Body, "Timeout was reached");
    EXPECT_NE(http.Requests()[0].Thread, std::this_thread::get_id());
}

TEST(FakeDialogsTest, RecordsMessagesAnswersAndProgressFrames)
{
    FakeDialogs dialogs;
    dialogs.QueueAnswer(MessageAnswer::Yes);
    EXPECT_EQ(dialogs.ShowMessage(MessageType::YesNo, "first?"), MessageAnswer::Yes);
    EXPECT_EQ(dialogs.ShowMessage(MessageType::YesNo, "second?"), MessageAnswer::No); // the default
    EXPECT_EQ(dialogs.ShowMessage(MessageType::Ok, "done"), MessageAnswer::Ok);
    EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{"first?", "second?", "done"}));

    std::shared_ptr<IProgressDialog> progress = dialogs.OpenProgress(100, LocText{"parloHelper", "Translating", "Translating..."});
    progress->EnterProgressFrame(10);
    progress->EnterProgressFrame(30, "step");
    EXPECT_EQ(dialogs.OpenProgressCount(), 1u);
    progress.reset();
    EXPECT_EQ(dialogs.OpenProgressCount(), 0u);
    const auto recorded = dialogs.ProgressDialogs();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].DefaultMessage, "Translating...");
    ASSERT_EQ(recorded[0].Frames.size(), 2u);
    EXPECT_EQ(recorded[0].Frames[0].Amount, 10);
    EXPECT_EQ(recorded[0].Frames[1].Text, "step");
    EXPECT_TRUE(recorded[0].bClosed);

    dialogs.InvokeTab("OutputLog");
    EXPECT_EQ(dialogs.InvokedTabs(), std::vector<std::string>{"OutputLog"});
}

TEST(FakeCommandletLauncherTest, PlaysScriptedProcessesAndRecordsTheScripts)
{
    TempDir dir;
    const std::string script = dir.Write("Game_Gather.ini", "[CommonSettings]\n");
    FakeCommandletLauncher launcher;
    launcher.QueueProcess({{"a", "b"}, 0, 3, false, false}); // ended before asked, output waiting
    launcher.QueueProcess({{}, 1, 0, false, true});          // does not start

    std::shared_ptr<IProcess> process = launcher.Execute(script, true);
    ASSERT_NE(process, nullptr);
    EXPECT_FALSE(process->IsRunning());
    EXPECT_EQ(process->GetReturnCode(), 3);
    EXPECT_EQ(process->ReadPipe(0), "a");
    EXPECT_EQ(process->ReadPipe(0), "b");
    EXPECT_EQ(process->ReadPipe(0), "");
    EXPECT_EQ(launcher.Execute(script, false), nullptr);

    std::shared_ptr<IProcess> fallback = launcher.Execute(script, true); // the default: one running poll
    EXPECT_EQ(fallback->GetReturnCode(), std::nullopt);
    EXPECT_TRUE(fallback->IsRunning());
    EXPECT_FALSE(fallback->IsRunning());
    EXPECT_EQ(fallback->GetReturnCode(), 0);

    const auto calls = launcher.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].ScriptText, "[CommonSettings]\n");
    EXPECT_EQ(calls[0].Process->UnreadChunks(), 0u);
    EXPECT_EQ(calls[1].Process, nullptr);
    EXPECT_FALSE(calls[1].bUseProjectFile);
}

TEST(FakeEngineTest, InstallsItsContextAndJoinsBackgroundWorkOnShutdown)
{
    EXPECT_FALSE(HasEngine());
    std::atomic<bool> pollerDone{false};
    {
        FakeEngine engine;
        ASSERT_TRUE(HasEngine());
        EXPECT_EQ(&Engine(), &engine.Context);
        EXPECT_EQ(Engine().Paths.ProjectFilePath, engine.Project.File("SampleGame.uproject"));
        EXPECT_TRUE(Files::Exists(Engine().Paths.ProjectFilePath));
        engine.Localization.AddTarget(MakeTarget("Game", {"en", "de"}, 0));
        EXPECT_EQ(Engine().Localization->GetGameTargetSet()[0].SupportedCulturesStatistics[1].CultureName,
                  "de");
        // A poller that sleeps forever must not keep the test from ending.
        Engine().Tasks->Run(
            [&]
            {
                Engine().Clock->Sleep(1e9);
                pollerDone = true;
            });
        ASSERT_TRUE(engine.Clock.WaitForSleepers(1));
    }
    EXPECT_TRUE(pollerDone);
    EXPECT_FALSE(HasEngine());
}

} // namespace
} // namespace parlo::testing

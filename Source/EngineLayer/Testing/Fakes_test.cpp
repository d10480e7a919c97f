/*
 * Tests the test doubles themselves. It covers the manual clock with a sleeping thread and HTTP
 * completions that arrive only through the pumped main queue. It also covers dialog and commandlet
 * launcher recording, the engine context a FakeEngine installs and removes, and the recording file
 * system's operation log and failure switches, including use from several threads.
 */
#include "EngineLayer/Testing/FakeEngine.h"

#include "EngineLayer/Core/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <tuple>

namespace parlo::testing
{
namespace
{

TEST(ManualClockTest, SleepersWakeOnlyWhenVirtualTimeReachesTheirDeadline)
{
    // Virtual time starts at 100, so the first sleep's deadline is 101; the second's, taken when
    // that sleep begins, is 103.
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
    // Waiting for the sleeper before advancing matters: an Advance made before Sleep is entered
    // would only move the start time and so the deadline.
    ASSERT_TRUE(clock.WaitForSleepers(1));
    // 100.5 is short of 101, so the thread stays blocked.
    clock.Advance(0.5);
    EXPECT_EQ(woke.load(), 0);
    EXPECT_EQ(clock.Sleepers(), 1u);
    clock.Advance(0.5);
    // The sleeper count alone cannot tell the second sleep from a first one not yet woken; waiting
    // for the second call first can.
    ASSERT_TRUE(clock.WaitForSleepCalls(2));
    ASSERT_TRUE(clock.WaitForSleepers(1)); // now in the second sleep
    EXPECT_EQ(woke.load(), 1);
    clock.Advance(2.0);
    sleeper.join();
    EXPECT_EQ(woke.load(), 2);
    EXPECT_DOUBLE_EQ(clock.Now(), 103.0);
    EXPECT_EQ(clock.SleepCalls(), (std::vector<double>{1.0, 2.0}));
    // Zero does not block, even on this thread with no one to advance time, but it still joins the
    // call list.
    clock.Sleep(0); // returns at once
    EXPECT_EQ(clock.SleepCalls().size(), 3u);
}

TEST(ManualClockTest, ReleaseAllWakesSleepersAndDisarmsLaterSleeps)
{
    ManualClock clock;
    std::thread sleeper(
        [&]
        {
            // Without ReleaseAll this would block forever, since time never advances.
            clock.Sleep(1000.0);
            // Already released, so this returns at once instead of blocking again.
            clock.Sleep(1000.0);
        });
    ASSERT_TRUE(clock.WaitForSleepers(1));
    clock.ReleaseAll();
    sleeper.join();
    EXPECT_EQ(clock.Sleepers(), 0u);
    // Releasing wakes the sleeper without moving time.
    EXPECT_DOUBLE_EQ(clock.Now(), 0.0);
}

TEST(FakeHttpTest, RepliesAreDeliveredOnlyThroughTheMainQueue)
{
    FakeMainThreadQueue mainThread;
    FakeHttp http(mainThread);
    std::vector<HttpReply> replies;
    auto record = [&](const HttpReply& reply) { replies.push_back(reply); };

    // The queued reply is taken by the first request only; the second has none and stays pending.
    http.QueueReply(200, "{\"Status\":1}");
    http.Process(HttpRequest{"http://h/api/ue/checkupdate", "POST", {{"Rnd", "5"}}, {}}, record);
    http.Process(HttpRequest{"http://h/api/ueparlo/upload", "POST", {}, {'P', 'K'}}, record);
    EXPECT_TRUE(replies.empty()); // never inline
    EXPECT_EQ(http.PendingCount(), 1u);
    // Running the queue delivers the first reply; the second request is still pending.
    mainThread.RunUntilIdle();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].StatusCode, 200);

    // FailNext completes the remaining request as a transport failure, which leaves nothing for
    // CompleteNext.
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
    // With the switch on, the request completes as soon as it is made, with status 0 and this
    // text.
    http.SetFailAll(true, "Timeout was reached");
    std::optional<HttpReply> reply;
    std::thread poller(
        [&] {
            http.Process(HttpRequest{"http://h/s", "POST", {}, {}}, [&](const HttpReply& r) { reply = r; });
        });
    // Waiting for the request means Process has run on the poller; its completion is still sitting
    // in the main queue.
    ASSERT_TRUE(http.WaitForRequests(1));
    poller.join();
    // PumpUntil runs the posted completion on this thread, and that completion writes reply.
    ASSERT_TRUE(mainThread.PumpUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->StatusCode, 0);
    EXPECT_EQ(reply->Body, "Timeout was reached");
    // The recorded thread is the poller's, not the one that pumped.
    EXPECT_NE(http.Requests()[0].Thread, std::this_thread::get_id());
}

TEST(FakeDialogsTest, RecordsMessagesAnswersAndProgressFrames)
{
    FakeDialogs dialogs;
    // One answer is queued, and it serves the first question only.
    dialogs.QueueAnswer(MessageAnswer::Yes);
    EXPECT_EQ(dialogs.ShowMessage(MessageType::YesNo, "first?"), MessageAnswer::Yes);
    EXPECT_EQ(dialogs.ShowMessage(MessageType::YesNo, "second?"), MessageAnswer::No); // the default
    // With the queue empty, an Ok message is answered Ok.
    EXPECT_EQ(dialogs.ShowMessage(MessageType::Ok, "done"), MessageAnswer::Ok);
    EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{"first?", "second?", "done"}));

    std::shared_ptr<IProgressDialog> progress = dialogs.OpenProgress(100, LocText{"parloHelper", "Translating", "Translating..."});
    progress->EnterProgressFrame(10);
    progress->EnterProgressFrame(30, "step");
    EXPECT_EQ(dialogs.OpenProgressCount(), 1u);
    // Dropping the last reference closes the dialog: the open count falls to zero and the record
    // is marked closed.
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

    // Each Execute takes the next scripted process in order and records the script's text.
    std::shared_ptr<IProcess> process = launcher.Execute(script, true);
    ASSERT_NE(process, nullptr);
    EXPECT_FALSE(process->IsRunning());
    EXPECT_EQ(process->GetReturnCode(), 3);
    // The output chunks come out one per read, then empty strings.
    EXPECT_EQ(process->ReadPipe(0), "a");
    EXPECT_EQ(process->ReadPipe(0), "b");
    EXPECT_EQ(process->ReadPipe(0), "");
    // The second scripted process does not start, so Execute gives null; the call is still
    // recorded.
    EXPECT_EQ(launcher.Execute(script, false), nullptr);

    std::shared_ptr<IProcess> fallback = launcher.Execute(script, true); // the default: one running poll
    // The first poll sees the process running with no return code; the next sees it ended with
    // code 0.
    EXPECT_EQ(fallback->GetReturnCode(), std::nullopt);
    EXPECT_TRUE(fallback->IsRunning());
    EXPECT_FALSE(fallback->IsRunning());
    EXPECT_EQ(fallback->GetReturnCode(), 0);

    const auto calls = launcher.Calls();
    // Three calls: the two scripted processes and the default one.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].ScriptText, "[CommonSettings]\n");
    // Both chunks were read above, so none remain.
    EXPECT_EQ(calls[0].Process->UnreadChunks(), 0u);
    EXPECT_EQ(calls[1].Process, nullptr);
    EXPECT_FALSE(calls[1].bUseProjectFile);
}

TEST(FakeEngineTest, InstallsItsContextAndJoinsBackgroundWorkOnShutdown)
{
    // No engine is installed outside a FakeEngine's lifetime.
    EXPECT_FALSE(HasEngine());
    std::atomic<bool> pollerDone{false};
    {
        FakeEngine engine;
        ASSERT_TRUE(HasEngine());
        // Engine() returns the context owned by this FakeEngine.
        EXPECT_EQ(&Engine(), &engine.Context);
        EXPECT_EQ(Engine().Paths.ProjectFilePath, engine.Project.File("SampleGame.uproject"));
        EXPECT_TRUE(Files::Exists(Engine().Paths.ProjectFilePath));
        EXPECT_EQ(Engine().FileSystem, &engine.FileSystem);
        // The target added to the fake is what the engine's localization settings return, with its
        // cultures in order.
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
        // The task is now blocked in a sleep that virtual time will never end; leaving the scope
        // must still finish it.
        ASSERT_TRUE(engine.Clock.WaitForSleepers(1));
    }
    // The task ran to completion by the time the FakeEngine was gone, so shutdown ended its sleep
    // and waited for it.
    EXPECT_TRUE(pollerDone);
    EXPECT_FALSE(HasEngine());
}

// ---- The recording file system -----------------------------------------------------------------

TEST(RecordingFileSystemTest, RecordsEveryOperationWithItsPathsOnTheRealDisk)
{
    // Every call goes to the real disk in a temporary folder and is recorded with its operation
    // and paths.
    TempDir dir;
    RecordingFileSystem files;
    const std::string a = dir.File("a.txt");
    const std::string b = dir.File("sub/b.txt");
    ASSERT_TRUE(files.WriteFile(a, "hello"));
    EXPECT_EQ(dir.Read("a.txt"), "hello");
    ASSERT_TRUE(files.CopyFile(a, dir.File("c.txt")).ok());
    ASSERT_TRUE(files.MakeFolders(dir.File("sub")).ok());
    ASSERT_TRUE(files.Rename(dir.File("c.txt"), b).ok());
    EXPECT_EQ(files.ReadFile(b).value_or({}), std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o'}));
    EXPECT_TRUE(files.FileExists(b));
    ASSERT_TRUE(files.LinkFile(b, dir.File("d.txt")).ok());
    // c.txt no longer exists after the rename, so three names are counted.
    EXPECT_EQ(files.ListFiles(dir.Path()).value_or({}).size(), 3u);
    ASSERT_TRUE(files.RemoveFile(a).ok());
    ASSERT_TRUE(files.RemoveTree(dir.File("sub")).ok());

    std::vector<std::tuple<FileOp, std::string, std::string>> recorded;
    for (const RecordedFileOp& op : files.Operations())
    {
        EXPECT_FALSE(op.bFailed);
        recorded.emplace_back(op.Op, op.Path, op.To);
    }
    // FileExists is recorded as a Stat and ReadFile as a Read; To stays empty for one-path
    // operations.
    EXPECT_EQ(recorded, (std::vector<std::tuple<FileOp, std::string, std::string>>{
                            {FileOp::Write, a, ""},
                            {FileOp::Copy, a, dir.File("c.txt")},
                            {FileOp::MakeFolders, dir.File("sub"), ""},
                            {FileOp::Rename, dir.File("c.txt"), b},
                            {FileOp::Read, b, ""},
                            {FileOp::Stat, b, ""},
                            {FileOp::Link, b, dir.File("d.txt")},
                            {FileOp::List, dir.Path(), ""},
                            {FileOp::Remove, a, ""},
                            {FileOp::RemoveTree, dir.File("sub"), ""}}));
    // Paths filters the record by operation.
    EXPECT_EQ(files.Paths(FileOp::Read), std::vector<std::string>{b});
    files.ClearRecords();
    EXPECT_TRUE(files.Operations().empty());
}

TEST(RecordingFileSystemTest, ASwitchFailsTheMatchingOperationsWithoutTouchingTheDisk)
{
    TempDir dir;
    RecordingFileSystem files;
    const std::string archive = dir.Write("Game/de/Game.archive", "old de");
    const std::string other = dir.Write("Game/fr/Game.archive", "old fr");

    // By path suffix, as the system would fail: the message names the operation's own path.
    files.FailWhen(FileOp::Write, "de/Game.archive", EACCES);
    // Without a count the switch stays on, so both attempts fail, and the message carries the
    // system text for EACCES.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const Result<WriteOutcome> refused = files.WriteFile(archive, "new de");
        EXPECT_TRUE(refused.status().IsPermissionDenied());
        EXPECT_EQ(refused.status().message(), "Could not write " + archive + ": Permission denied");
    }
    // The refused writes never reached the disk.
    EXPECT_EQ(dir.Read("Game/de/Game.archive"), "old de");
    // Other operations and other paths go through.
    EXPECT_TRUE(files.ReadFile(archive));
    EXPECT_TRUE(files.WriteFile(other, "new fr"));
    EXPECT_EQ(dir.Read("Game/fr/Game.archive"), "new fr");
    const std::vector<RecordedFileOp> records = files.Operations();
    // Four records: the two refused writes, the read and the write to fr.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(records[0].bFailed);
    EXPECT_TRUE(records[1].bFailed);
    EXPECT_FALSE(records[2].bFailed);
    EXPECT_FALSE(records[3].bFailed);

    // Once: the first matching operation fails, the next one goes through.
    files.ClearFailures();
    files.FailWhen(FileOp::Read, "fr/Game.archive", Status::NotFound("taken away by the test"),
                   FailTimes::Once);
    // With Once, the first matching read fails with the given status and the next read goes
    // through.
    EXPECT_EQ(files.ReadFile(other).status(), Status::NotFound("taken away by the test"));
    EXPECT_TRUE(files.ReadFile(other));

    // By predicate; for a rename either path may match, and the message names both.
    files.FailWhen(
        FileOp::Rename, [](const std::string& path) { return path.find("/fr/") != std::string::npos; },
        Status::IoError("no renames into fr"));
    // The destination contains /fr/, which is enough to fail the rename, and the source stays in
    // place.
    EXPECT_EQ(files.Rename(archive, other).message(), "no renames into fr");
    EXPECT_EQ(dir.Read("Game/de/Game.archive"), "old de");
    files.FailWhen(FileOp::Copy, "de/Game.archive", EXDEV);
    EXPECT_EQ(files.CopyFile(archive, dir.File("copy.archive")).message(),
              "Could not copy " + archive + " to " + dir.File("copy.archive") +
                  ": Invalid cross-device link");
    // The refused copy created nothing.
    EXPECT_FALSE(files.FileExists(dir.File("copy.archive")));

    files.ClearFailures();
    EXPECT_TRUE(files.Rename(archive, other).ok());
    // With the switches cleared, the rename succeeds and the fr file now holds the de text.
    EXPECT_EQ(dir.Read("Game/fr/Game.archive"), "old de");
}

TEST(RecordingFileSystemTest, SwitchesAndRecordsHoldAcrossThreads)
{
    TempDir dir;
    RecordingFileSystem files;
    // The switch matches by suffix, so every name ending in -odd.txt fails with EIO.
    files.FailWhen(FileOp::Write, "odd.txt", EIO);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
    {
        writers.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 25; ++i)
                {
                    // i runs from 0 to 24, which gives 12 odd and 13 even names per thread.
                    const bool odd = i % 2 == 1;
                    const std::string name =
                        std::to_string(t) + "-" + std::to_string(i) + (odd ? "-odd.txt" : ".txt");
                    EXPECT_EQ(files.WriteFile(dir.File(name), "x").ok(), !odd);
                }
            });
    }
    for (std::thread& writer : writers)
    {
        writer.join();
    }
    // 4 threads times 25 writes give 100 records, the failed ones included.
    EXPECT_EQ(files.Operations().size(), 100u);
    // Only the even writes created files: 4 times 13 is 52.
    EXPECT_EQ(files.ListFiles(dir.Path()).value_or({}).size(), 52u);
}

} // namespace
} // namespace parlo::testing

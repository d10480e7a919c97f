// The commandlet tasks: scripts per target, processes one after the other, their log lines and
// progress dialog.

#include "parlo.h"
#include "parloHelper.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Testing/FakeEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace parlo::testing
{
namespace
{

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Tests that drive parloHelper's GatherText, CompileText and GenerateWordCountReport against a
// FakeEngine. Each test queues fake commandlet processes, sets localization targets and project
// files, and then checks the recorded log lines, commandlet calls, progress dialogs and files.
// Queued processes are used in order, one per target. The tests expect a call with nothing queued
// to start and return 0. Each test gets a fresh fixture. The engine is declared before the run
// object, so it is built first and destroyed last. The run is held in a shared pointer because
// parloHelper derives from enable_shared_from_this.
class CommandletTasks : public ::testing::Test
{
protected:
    // Only the parloHelperLog category is returned, so the commandlet's own output
    // (LogParloCommandlet) stays out of the sequences compared below.
    std::vector<std::string> HelperLog() { return engine.Log->Messages("parloHelperLog"); }

    FakeEngine engine;
    std::shared_ptr<parloHelper> run = std::make_shared<parloHelper>();
};

// With no targets the loop body never runs, so no frame is entered and 100 / targetCount is never
// evaluated. The dialog is still opened and closed.
TEST_F(CommandletTasks, NoTargetsOpensAndClosesTheDialogAndStartsNothing)
{
    run->GatherText();
    EXPECT_THAT(HelperLog(), ElementsAre("GatherText Start", "GatherText Done"));
    EXPECT_TRUE(engine.Commandlets.Calls().empty());
    const std::vector<RecordedProgress> dialogs = engine.Dialogs.ProgressDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].DefaultMessage, "GatherText...");
    EXPECT_EQ(dialogs[0].MessageNamespace, "parloHelper");
    EXPECT_EQ(dialogs[0].MessageKey, "GatherText");
    EXPECT_EQ(dialogs[0].TotalWork, 100.0f);
    EXPECT_TRUE(dialogs[0].Frames.empty());
    EXPECT_TRUE(dialogs[0].bClosed);
    // RunCommandletForEachTarget resets SlowTask after the loop, which is what closes the dialog.
    EXPECT_FALSE(run->SlowTask);
}

TEST_F(CommandletTasks, TwoTargetsRunStrictlyOneAfterTheOther)
{
    engine.Localization.SetTargets({MakeTarget("Game", {"en", "de"}), MakeTarget("Menus", {"en", "fr"})});
    // Two fake processes are queued and consumed in order: the first for Game, the second for
    // Menus.
    engine.Commandlets.QueueProcess({{"gathering...\n"}, 2, 0});
    engine.Commandlets.QueueProcess({{}, 1, 0});
    // When the second process starts, the first one's exit line has been written already.
    std::vector<size_t> logLengthAtStart;
    // This runs as each process is started and records how many helper lines exist at that moment.
    engine.Commandlets.SetOnExecute([&](const CommandletCall&)
                                    { logLengthAtStart.push_back(HelperLog().size()); });

    run->GatherText();

    EXPECT_THAT(HelperLog(), ElementsAre("GatherText Start", "GatherText:Game",
                                         "=== Starting Task [Generate GatherText] ===",
                                         "===> Task [Generate GatherText] returned : 0", "GatherText:Menus",
                                         "=== Starting Task [Generate GatherText] ===",
                                         "===> Task [Generate GatherText] returned : 0", "GatherText Done"));
    // 2 is "Start" plus "GatherText:Game". 5 adds the first task's start and exit lines plus
    // "GatherText:Menus". So Menus starts only after Game's process has ended and its exit code
    // has been logged.
    EXPECT_THAT(logLengthAtStart, ElementsAre(2u, 5u));

    const std::vector<CommandletCall> calls = engine.Commandlets.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_THAT(calls[0].ScriptPath, HasSubstr("Config/Localization/Game_Gather.ini"));
    EXPECT_THAT(calls[1].ScriptPath, HasSubstr("Config/Localization/Menus_Gather.ini"));
    // Each process found its own target's script written before it started.
    EXPECT_THAT(calls[0].ScriptText, HasSubstr("[CommonSettings]"));
    EXPECT_THAT(calls[0].ScriptText, HasSubstr("Game.manifest"));
    EXPECT_THAT(calls[1].ScriptText, HasSubstr("Menus.manifest"));
    // Game is not in the engine target set, so bUseProjectFile is !bEngineTarget, which is true.
    EXPECT_TRUE(calls[0].bUseProjectFile);

    const std::vector<RecordedProgress> dialogs = engine.Dialogs.ProgressDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    ASSERT_EQ(dialogs[0].Frames.size(), 2u);
    // With two targets each frame is 100 / 2 = 50.
    EXPECT_EQ(dialogs[0].Frames[0].Amount, 50.0f);
    EXPECT_EQ(dialogs[0].Frames[0].Text, "");
    EXPECT_TRUE(dialogs[0].bClosed);
}

TEST_F(CommandletTasks, FramesAreIntegerSharesOfTheTargets)
{
    engine.Localization.SetTargets(
        {MakeTarget("A", {"en"}), MakeTarget("B", {"en"}), MakeTarget("C", {"en"})});
    run->CompileText();
    const std::vector<RecordedProgress> dialogs = engine.Dialogs.ProgressDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    std::vector<float> frames;
    for (const RecordedFrame& frame : dialogs[0].Frames)
    {
        frames.push_back(frame.Amount);
    }
    // Integer division gives 100 / 3 = 33 per target, so the three frames add up to 99, not 100.
    EXPECT_THAT(frames, ElementsAre(33.0f, 33.0f, 33.0f));
}

TEST_F(CommandletTasks, OutputStillWaitingAfterTheExitIsReadToTheEnd)
{
    engine.Localization.SetTargets({MakeTarget("Game", {"en"})});
    FakeProcessScript script;
    script.OutputChunks = {"line 1\n", "line 2\n", "line 3\n"};
    // IsRunning is false from the first check, but the loop breaks only on an empty read. So three
    // reads return the chunks and a fourth returns empty, hence at least 4 reads and none left
    // unread.
    script.RunningPolls = 0; // ended before it is first asked
    engine.Commandlets.QueueProcess(script);

    run->GatherText();

    ASSERT_EQ(engine.Commandlets.Calls().size(), 1u);
    const std::shared_ptr<FakeProcess> process = engine.Commandlets.Calls()[0].Process;
    EXPECT_EQ(process->UnreadChunks(), 0u);
    EXPECT_GE(process->ReadCalls(), 4u);
}

// One parameterized case. Task is a pointer to member, so a single test body covers all three
// kinds.
struct ExitCase
{
    const char* Name;
    bool (parloHelper::*Task)();
    FakeProcessScript Script;
    std::vector<std::string> Lines;
};

// Makes gtest print the case's name rather than the struct's bytes.
void PrintTo(const ExitCase& c, std::ostream* out)
{
    *out << c.Name;
}

class CommandletExit : public CommandletTasks, public ::testing::WithParamInterface<ExitCase>
{
};

TEST_P(CommandletExit, LogsTheTaskNameAndExitCode)
{
    const ExitCase& c = GetParam();
    engine.Localization.SetTargets({MakeTarget("Game", {"en"})});
    engine.Commandlets.QueueProcess(c.Script);
    ((*run).*c.Task)();
    const std::vector<CapturedLine> lines = engine.Log->Lines();
    std::vector<std::string> runnerLines;
    for (const CapturedLine& line : lines)
    {
        // Only the runner's own lines contain "Task [". Target and start/done lines do not.
        if (line.Message.find("Task [") != std::string::npos)
        {
            runnerLines.push_back(line.Message);
            EXPECT_EQ(line.Category, "parloHelperLog");
            // A prefix test. A line beginning with "Failed" (failed to start) must be a warning.
            if (line.Message.rfind("Failed", 0) == 0)
            {
                EXPECT_EQ(line.Verbosity, LogVerbosity::Warning);
            }
        }
    }
    EXPECT_EQ(runnerLines, c.Lines);
}

FakeProcessScript Exits(int code)
{
    FakeProcessScript script;
    script.ExitCode = code;
    return script;
}

FakeProcessScript FailsToStart()
{
    FakeProcessScript script;
    script.bFailToStart = true;
    return script;
}

FakeProcessScript NoReturnCode()
{
    FakeProcessScript script;
    script.bNoReturnCode = true;
    return script;
}

// In NoExitCode the process starts but ExitCode stays empty, so the "returned" line is skipped and
// only the start line remains. In NotStarted only the failure line is written. The lambda names
// each instance after its case.
INSTANTIATE_TEST_SUITE_P(Kinds, CommandletExit,
                         ::testing::Values(ExitCase{"GatherZero",
                                                    &parloHelper::GatherText,
                                                    Exits(0),
                                                    {"=== Starting Task [Generate GatherText] ===",
                                                     "===> Task [Generate GatherText] returned : 0"}},
                                           ExitCase{"CompileFails",
                                                    &parloHelper::CompileText,
                                                    Exits(3),
                                                    {"=== Starting Task [CompileText] ===",
                                                     "===> Task [CompileText] returned : 3"}},
                                           ExitCase{"ReportNegative",
                                                    &parloHelper::GenerateWordCountReport,
                                                    Exits(-1),
                                                    {"=== Starting Task [Generate Reports] ===",
                                                     "===> Task [Generate Reports] returned : -1"}},
                                           ExitCase{"NotStarted",
                                                    &parloHelper::GenerateWordCountReport,
                                                    FailsToStart(),
                                                    {"Failed to start Task [Generate Reports] !"}},
                                           ExitCase{"NoExitCode",
                                                    &parloHelper::CompileText,
                                                    NoReturnCode(),
                                                    {"=== Starting Task [CompileText] ==="}}),
                         [](const ::testing::TestParamInfo<ExitCase>& test)
                         { return std::string(test.param.Name); });

// Game's process exits 2 and Menus' fails to start. Neither stops the task, which still returns
// true.
TEST_F(CommandletTasks, AFailedCommandletIsAWarningNamingTheStepAndTheTarget)
{
    engine.Localization.SetTargets({MakeTarget("Game", {"en"}), MakeTarget("Menus", {"en"})});
    FakeProcessScript failing = Exits(2);
    // The first chunk cuts a line mid-word. OutputLines keeps "…bro" pending until "ken\r\n"
    // completes it, and the \r is dropped. The last chunk has no newline and is written only by
    // Finish.
    failing.OutputChunks = {"LogCompile: Error: the archive is bro", "ken\r\nLogCompile: compiled 3 texts\n",
                            "LogCompile: Warning: no native culture"};
    engine.Commandlets.QueueProcess(failing);
    engine.Commandlets.QueueProcess(FailsToStart());

    // The task goes on with the next target and completes.
    EXPECT_TRUE(run->CompileText());

    EXPECT_THAT(run->GetFailedSteps(),
                ElementsAre("CompileText of target Game failed: the commandlet returned 2",
                            "CompileText of target Menus failed: the commandlet could not be started"));
    std::vector<std::string> warnings;
    std::vector<std::pair<LogVerbosity, std::string>> output;
    for (const CapturedLine& line : engine.Log->Lines())
    {
        if (line.Category == "parloHelperLog" && line.Verbosity == LogVerbosity::Warning)
        {
            warnings.push_back(line.Message);
        }
        if (line.Category == "LogParloCommandlet")
        {
            output.emplace_back(line.Verbosity, line.Message);
        }
    }
    // Order follows the code. Game's failure is recorded after its process ends. Menus' "Failed to
    // start" is logged inside RunCommandletTasks, before its failure is recorded.
    EXPECT_THAT(warnings, ElementsAre("CompileText of target Game failed: the commandlet returned 2; its output "
                                      "is in the log.",
                                      "Failed to start Task [CompileText] !",
                                      "CompileText of target Menus failed: the commandlet could not be started; "
                                      "its output is in the log."));
    // The commandlet's output line by line: its warnings and errors are warnings, the rest is logged.
    EXPECT_THAT(output, ElementsAre(std::pair{LogVerbosity::Warning, std::string("LogCompile: Error: the archive is broken")},
                                    std::pair{LogVerbosity::Log, std::string("LogCompile: compiled 3 texts")},
                                    std::pair{LogVerbosity::Warning,
                                              std::string("LogCompile: Warning: no native culture")}));
}

// The process started but no exit code was read, so Succeeded is false and Describe gives the
// exit-code message. The task itself still returns true.
TEST_F(CommandletTasks, AnExitCodeThatCannotBeReadCountsAsAFailedStep)
{
    engine.Localization.SetTargets({MakeTarget("Game", {"en"})});
    engine.Commandlets.QueueProcess(NoReturnCode());
    EXPECT_TRUE(run->GenerateWordCountReport());
    EXPECT_THAT(run->GetFailedSteps(), ElementsAre("GenerateWordCountReport of target Game failed: the "
                                                   "commandlet's exit code could not be read"));
}

// Before the commandlet runs, the journal keeps the script and the target's data folder. The fake
// process then changes, deletes and adds files and asks the engine to exit. After the process
// ends, IsEngineExitRequested is seen, the journal restores, and the run is interrupted.
TEST_F(CommandletTasks, AStepStoppedBecauseTheEditorClosesPutsItsFilesBack)
{
    engine.Localization.SetTargets({MakeTarget("Game", {"en", "de"}), MakeTarget("Menus", {"en"})});
    const std::string manifest = engine.Project.Write("Content/Localization/Game/Game.manifest", "before");
    const std::string archive = engine.Project.Write("Content/Localization/Game/de/Game.archive", "de before");
    const std::string made = engine.Project.File("Content/Localization/Game/Game_Conflicts.txt");
    const std::string script = engine.Project.Write("Config/Localization/Game_Gather.ini", "[CommonSettings]\n");
    // The commandlet changes, removes and adds files; then the editor is asked to close.
    engine.Commandlets.SetOnExecute(
        [&](const CommandletCall&)
        {
            Files::SaveText(manifest, "changed");
            Files::Delete(archive);
            Files::SaveText(made, "made by the step");
            RequestEngineExit();
        });

    EXPECT_FALSE(run->GatherText());

    EXPECT_EQ(Files::LoadText(manifest), "before");
    EXPECT_EQ(Files::LoadText(archive), "de before");
    EXPECT_FALSE(Files::Exists(made));
    // WriteScript replaced the script with generated text before the process started, yet the
    // journal brings back the version that was on disk.
    EXPECT_EQ(Files::LoadText(script), "[CommonSettings]\n");
    // The next target was not started, and the run has ended saying so.
    EXPECT_EQ(engine.Commandlets.Calls().size(), 1u);
    EXPECT_TRUE(run->HasEnded());
    EXPECT_EQ(run->GetEndReason(), ERunEnd::Interrupted);
    EXPECT_THAT(run->GetInterruptedState(),
                HasSubstr("GatherText of target Game was stopped; the localization files are as they were"));
    // SlowTask is reset before Interrupt, so no progress dialog is left open.
    EXPECT_EQ(engine.Dialogs.OpenProgressCount(), 0u);
    // The early return skips the "Done" line.
    EXPECT_FALSE(engine.Log->Contains("GatherText Done"));
}

// Two tasks in a row each open their own dialog and log their own start, target and done lines.
TEST_F(CommandletTasks, EachKindHasItsDialogLinesAndScript)
{
    engine.Localization.SetTargets({MakeTarget("Game", {"en", "de"})});
    run->CompileText();
    run->GenerateWordCountReport();

    EXPECT_THAT(HelperLog(),
                ElementsAre("CompileText Start", "CompileText:Game",
                            "=== Starting Task [CompileText] ===", "===> Task [CompileText] returned : 0",
                            "CompileText Done", "GenerateWordCountReport Start",
                            "GenerateWordCountReport:Game", "=== Starting Task [Generate Reports] ===",
                            "===> Task [Generate Reports] returned : 0", "GenerateWordCountReport Done"));
    const std::vector<RecordedProgress> dialogs = engine.Dialogs.ProgressDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].DefaultMessage, "CompileText...");
    EXPECT_EQ(dialogs[1].DefaultMessage, "GenerateWordCountReports...");
    // Localizable texts, found by namespace and key in the editor's language.
    EXPECT_EQ(dialogs[0].MessageNamespace, "parloHelper");
    // The key here is the literal "CompileText...", dots included, as written in CompileText's
    // kind.
    EXPECT_EQ(dialogs[0].MessageKey, "CompileText...");
    EXPECT_EQ(dialogs[1].MessageNamespace, "parloHelper");
    EXPECT_EQ(dialogs[1].MessageKey, "GenerateWordCountReports...");
    const std::vector<CommandletCall> calls = engine.Commandlets.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_THAT(calls[0].ScriptPath, HasSubstr("Game_Compile.ini"));
    EXPECT_THAT(calls[0].ScriptText, HasSubstr("GenerateTextLocalizationResource"));
    EXPECT_THAT(calls[1].ScriptPath, HasSubstr("Game_GenerateReports.ini"));
    EXPECT_THAT(calls[1].ScriptText, HasSubstr("GenerateTextLocalizationReport"));
}

// "Engine" is named as a member of the engine target set, so it runs with bUseProjectFile false.
// Game, the next target, keeps true.
TEST_F(CommandletTasks, EngineTargetsRunWithoutTheProjectFile)
{
    engine.Localization.SetTargets({MakeTarget("Engine", {"en"}), MakeTarget("Game", {"en"})});
    engine.Localization.SetEngineTargetNames({"Engine"});
    run->GatherText();
    const std::vector<CommandletCall> calls = engine.Commandlets.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].bUseProjectFile);
    EXPECT_TRUE(calls[1].bUseProjectFile);
}

// A dialog from an earlier step is already held in SlowTask. The test expects GatherText to leave
// it closed and no dialog open at the end.
TEST_F(CommandletTasks, TaskClosesTheDialogOfTheEarlierStep)
{
    run->SlowTask = engine.Dialogs.OpenProgress(100.0f, LocText{"parloHelper", "CheckUpdate", "CheckUpdate..."});
    run->GatherText();
    const std::vector<RecordedProgress> dialogs = engine.Dialogs.ProgressDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_TRUE(dialogs[0].bClosed);
    EXPECT_EQ(engine.Dialogs.OpenProgressCount(), 0u);
}

} // namespace
} // namespace parlo::testing

// The run's commandlet tasks: GatherText before packing, CompileText and the word-count reports
// after the returned translations are applied. Each writes its kind of configuration script for
// every Game target and runs the engine's commandlet on it, one target after the other, while a
// progress dialog is shown.
//
// A commandlet's own output goes to the log (the terminal shows it with --verbose); its warning and
// error lines, and a commandlet that fails or does not start, are warnings the user sees. The run
// goes on after a failed step, but remembers it, so that the host can say the run completed with a
// failed step. A step stopped because the editor is closing puts back the files it had changed.

#include "parlo.h"
#include "parloFileHelper.h"
#include "parloHelper.h"
#include "parloStepJournal.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Core/Process.h"
#include "EngineLayer/Core/Tasks.h"
#include "EngineLayer/Localization/CommandletLauncher.h"
#include "EngineLayer/Localization/LocalizationTargets.h"

#include <string_view>

namespace
{

// How long one read of a commandlet's output may wait for data. The loop blocks here instead of
// spinning; a process that ends closes the pipe, which ends the wait at once.
constexpr double kPipeReadSeconds = 0.5;

using ScriptPathFn = std::string (*)(const parlo::ProjectPaths&, const parlo::LocalizationTargetSettings&);

// Whether a line of commandlet output is one of its warnings or errors ("LogX: Warning: ...", as the
// engine's log lines read).
bool IsWarningOrError(std::string_view line)
{
    return line.find(": Warning: ") != std::string_view::npos || line.find(": Error: ") != std::string_view::npos;
}

// Splits a commandlet's output into lines and logs each: warnings and errors at Warning (shown to the
// user), the rest at Log (the log file, and the terminal with --verbose).
class OutputLines
{
public:
    void Add(std::string_view chunk)
    {
        pending_.append(chunk);
        size_t start = 0;
        for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', start))
        {
            Write(std::string_view(pending_).substr(start, end - start));
            start = end + 1;
        }
        pending_.erase(0, start);
    }

    void Finish()
    {
        if (!pending_.empty())
        {
            Write(pending_);
            pending_.clear();
        }
    }

private:
    static void Write(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        if (line.empty())
        {
            return;
        }
        parlo::LogLine(LogParloCommandlet,
                       IsWarningOrError(line) ? parlo::LogVerbosity::Warning : parlo::LogVerbosity::Log, line);
    }

    std::string pending_;
};

} // namespace

struct parloHelper::FCommandletKind
{
    const char* StepName; // how the user knows the step: "GatherText", "CompileText", ...
    parlo::LocText DialogMessage;
    parlo::LocText TaskName;
    const char* FirstLine;
    const char* TargetLineFormat;
    const char* LastLine;
    ScriptPathFn ScriptPath;
    ScriptPathFn ScriptText;
};

namespace Script = parlo::LocalizationConfigurationScript;

namespace
{

// The gather script keeps lines of the one on disk, which it reads through the engine's file system.
std::string GatherScriptText(const parlo::ProjectPaths& paths,
                             const parlo::LocalizationTargetSettings& target)
{
    return Script::GenerateGatherTextConfigFile(*parlo::Engine().FileSystem, paths, target);
}

} // namespace

bool parloHelper::GatherText()
{
    static const FCommandletKind kind{"GatherText",
                                      {"parloHelper", "GatherText", "GatherText..."},
                                      {"parloHelper", "GatherTextTaskName", "Generate GatherText"},
                                      "GatherText Start",
                                      "GatherText:%s",
                                      "GatherText Done",
                                      &Script::GetGatherTextConfigPath,
                                      &GatherScriptText};
    return RunCommandletForEachTarget(kind);
}

bool parloHelper::CompileText()
{
    // No culture is named: one script covers every culture of the target.
    static const FCommandletKind kind{"CompileText",
                                      {"parloHelper", "CompileText...", "CompileText..."},
                                      {"parloHelper", "CompileTextTaskName", "CompileText"},
                                      "CompileText Start",
                                      "CompileText:%s",
                                      "CompileText Done",
                                      &Script::GetCompileTextConfigPath,
                                      &Script::GenerateCompileTextConfigFile};
    return RunCommandletForEachTarget(kind);
}

bool parloHelper::GenerateWordCountReport()
{
    static const FCommandletKind kind{"GenerateWordCountReport",
                                      {"parloHelper", "GenerateWordCountReports...", "GenerateWordCountReports..."},
                                      {"parloHelper", "ReportTaskName", "Generate Reports"},
                                      "GenerateWordCountReport Start",
                                      "GenerateWordCountReport:%s",
                                      "GenerateWordCountReport Done",
                                      &Script::GetWordCountReportConfigPath,
                                      &Script::GenerateWordCountReportConfigFile};
    return RunCommandletForEachTarget(kind);
}

bool parloHelper::RunCommandletForEachTarget(const FCommandletKind& kind)
{
    parlo::EngineContext& engine = parlo::Engine();
    OpenProgressDialog(kind.DialogMessage);
    parlo::LogLine(parloHelperLog, parlo::LogVerbosity::Log, kind.FirstLine);

    const std::vector<parlo::LocalizationTargetSettings> targets = engine.Localization->GetGameTargetSet();
    const int targetCount = static_cast<int>(targets.size());
    for (const parlo::LocalizationTargetSettings& target : targets)
    {
        parlo::LogF(parloHelperLog, parlo::LogVerbosity::Log, kind.TargetLineFormat, target.Name.c_str());
        const bool bEngineTarget = engine.Localization->IsMemberOfEngineTargetSet(target);

        // What the commandlet may change: the script and the target's localization data. Kept so that
        // a step stopped half-way leaves the project as it was before it.
        const std::string scriptPath = kind.ScriptPath(engine.Paths, target);
        FparloStepJournal journal(kind.StepName);
        journal.Keep(scriptPath);
        journal.KeepFolder(parloFileHelper::GetTargetDataFolder(target));

        // A script that may not be changed (source control) is left as it is: the commandlet then
        // runs on what is there.
        if (const parlo::Result<parlo::WriteOutcome> saved =
                Script::WriteScript(*engine.FileSystem, scriptPath, kind.ScriptText(engine.Paths, target));
            !saved)
        {
            parlo::LogF(parloHelperLog, parlo::LogVerbosity::Warning,
                        "%s of target %s: the script %s could not be updated (%s); the commandlet runs on it "
                        "as it is.",
                        kind.StepName, target.Name.c_str(), scriptPath.c_str(),
                        std::string(parlo::FailureReason(saved.status())).c_str());
        }

        const double startedAt = engine.Clock->Now();
        const std::vector<FCommandletTaskResult> results =
            RunCommandletTasks({FCommandletTask{kind.TaskName, scriptPath, !bEngineTarget}});
        bool bSucceeded = true;
        for (const FCommandletTaskResult& result : results)
        {
            bSucceeded = bSucceeded && result.Succeeded();
        }
        Report.AddStep({kind.StepName, target.Name, engine.Clock->Now() - startedAt, bSucceeded});

        if (parlo::IsEngineExitRequested())
        {
            journal.Restore();
            SlowTask.reset();
            Interrupt(std::string(kind.StepName) + " of target " + target.Name +
                      " was stopped; the localization files are as they were before it");
            return false;
        }
        for (const FCommandletTaskResult& result : results)
        {
            if (!result.Succeeded())
            {
                RecordFailedStep(kind.StepName, target.Name, result.Describe());
            }
        }

        // An integer share per target: 33 each for three targets, 0 beyond a hundred.
        if (SlowTask)
        {
            SlowTask->EnterProgressFrame(static_cast<float>(100 / targetCount));
        }
    }

    SlowTask.reset();
    parlo::LogLine(parloHelperLog, parlo::LogVerbosity::Log, kind.LastLine);
    return true;
}

std::string FCommandletTaskResult::Describe() const
{
    if (!bStarted)
    {
        return "the commandlet could not be started";
    }
    if (!ExitCode)
    {
        return "the commandlet's exit code could not be read";
    }
    return "the commandlet returned " + std::to_string(*ExitCode);
}

void parloHelper::RecordFailedStep(const std::string& step, const std::string& target, const std::string& reason)
{
    const std::string failure = step + " of target " + target + " failed: " + reason;
    parlo::LogF(parloHelperLog, parlo::LogVerbosity::Warning, "%s; its output is in the log.", failure.c_str());
    FailedSteps.push_back(failure);
}

std::vector<FCommandletTaskResult> parloHelper::RunCommandletTasks(std::vector<FCommandletTask> tasks)
{
    std::vector<FCommandletTaskResult> results;
    for (const FCommandletTask& task : tasks)
    {
        FCommandletTaskResult& result = results.emplace_back();
        std::shared_ptr<parlo::IProcess> process =
            parlo::Engine().Commandlets->Execute(task.ScriptPath, task.bUseProjectFile);
        if (!process)
        {
            parlo::LogF(parloHelperLog, parlo::LogVerbosity::Warning, "Failed to start Task [%s] !",
                        task.Name.Text.c_str());
            continue;
        }
        result.bStarted = true;
        parlo::LogF(parloHelperLog, parlo::LogVerbosity::Log,
                    "=== Starting Task [%s] ===", task.Name.Text.c_str());

        // The loop ends once the process has ended and nothing is left in the pipe. A host that is
        // closing stops the process itself; the loop then sees it end.
        OutputLines output;
        for (;;)
        {
            const std::string chunk = process->ReadPipe(kPipeReadSeconds);
            if (chunk.empty() && !process->IsRunning())
            {
                break;
            }
            output.Add(chunk);
        }
        output.Finish();

        result.ExitCode = process->GetReturnCode();
        if (result.ExitCode)
        {
            parlo::LogF(parloHelperLog, parlo::LogVerbosity::Log, "===> Task [%s] returned : %d",
                        task.Name.Text.c_str(), *result.ExitCode);
        }
    }
    return results;
}

// The run's commandlet tasks: GatherText before packing, CompileText and the word-count reports
// after the returned translations are applied. Each writes its kind of configuration script for
// every Game target and runs the engine's commandlet on it, one target after the other, while a
// progress dialog is shown.

#include "parlo.h"
#include "parloHelper.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Core/Process.h"
#include "EngineLayer/Localization/CommandletLauncher.h"
#include "EngineLayer/Localization/LocalizationTargets.h"

namespace
{

// How long one read of a commandlet's output may wait for data. The loop blocks here instead of
// spinning; a process that ends closes the pipe, which ends the wait at once.
constexpr double kPipeReadSeconds = 0.5;

using ScriptPathFn = std::string (*)(const parlo::ProjectPaths&, const parlo::LocalizationTargetSettings&);

} // namespace

struct parloHelper::FCommandletKind
{
    const char* DialogMessage;
    const char* TaskName;
    const char* FirstLine;
    const char* TargetLineFormat;
    const char* LastLine;
    ScriptPathFn ScriptPath;
    ScriptPathFn ScriptText;
};

namespace Script = parlo::LocalizationConfigurationScript;

void parloHelper::GatherText()
{
    static const FCommandletKind kind{"GatherText...",
                                      "Generate GatherText",
                                      "GatherText Start",
                                      "GatherText:%s",
                                      "GatherText Done",
                                      &Script::GetGatherTextConfigPath,
                                      &Script::GenerateGatherTextConfigFile};
    RunCommandletForEachTarget(kind);
}

void parloHelper::CompileText()
{
    // No culture is named: one script covers every culture of the target.
    static const FCommandletKind kind{"CompileText...",
                                      "CompileText",
                                      "CompileText Start",
                                      "CompileText:%s",
                                      "CompileText Done",
                                      &Script::GetCompileTextConfigPath,
                                      &Script::GenerateCompileTextConfigFile};
    RunCommandletForEachTarget(kind);
}

void parloHelper::GenerateWordCountReport()
{
    static const FCommandletKind kind{"GenerateWordCountReports...",
                                      "Generate Reports",
                                      "GenerateWordCountReport Start",
                                      "GenerateWordCountReport:%s",
                                      "GenerateWordCountReport Done",
                                      &Script::GetWordCountReportConfigPath,
                                      &Script::GenerateWordCountReportConfigFile};
    RunCommandletForEachTarget(kind);
}

void parloHelper::RunCommandletForEachTarget(const FCommandletKind& kind)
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

        // The script is written whether or not the editor may change the file; the commandlet then
        // runs on whatever is at the path.
        const std::string scriptPath = kind.ScriptPath(engine.Paths, target);
        Script::WriteScript(scriptPath, kind.ScriptText(engine.Paths, target));

        RunCommandletTasks({FCommandletTask{kind.TaskName, scriptPath, !bEngineTarget}});

        // An integer share per target: 33 each for three targets, 0 beyond a hundred.
        if (SlowTask)
        {
            SlowTask->EnterProgressFrame(static_cast<float>(100 / targetCount));
        }
    }

    SlowTask.reset();
    parlo::LogLine(parloHelperLog, parlo::LogVerbosity::Log, kind.LastLine);
}

void parloHelper::RunCommandletTasks(std::vector<FCommandletTask> tasks)
{
    for (const FCommandletTask& task : tasks)
    {
        std::shared_ptr<parlo::IProcess> process =
            parlo::Engine().Commandlets->Execute(task.ScriptPath, task.bUseProjectFile);
        if (!process)
        {
            parlo::LogF(parloHelperLog, parlo::LogVerbosity::Warning, "Failed to start Task [%s] !",
                        task.Name.c_str());
            continue;
        }
        parlo::LogF(parloHelperLog, parlo::LogVerbosity::Log,
                    "=== Starting Task [%s] ===", task.Name.c_str());

        // The output is only drained so that the pipe never fills up; the loop ends once the
        // process has ended and nothing is left in the pipe.
        for (;;)
        {
            const std::string output = process->ReadPipe(kPipeReadSeconds);
            if (output.empty() && !process->IsRunning())
            {
                break;
            }
        }

        if (const std::optional<int> exitCode = process->GetReturnCode())
        {
            parlo::LogF(parloHelperLog, parlo::LogVerbosity::Log, "===> Task [%s] returned : %d",
                        task.Name.c_str(), *exitCode);
        }
    }
}

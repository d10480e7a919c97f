// parlo translate: one press of the plugin's "Localization" button on a project, from the command
// line. The host starts the module as the editor would, presses the button, runs the editor's main
// loop until the translation run has ended, shuts the module down and exits with a status that
// says how the run ended.

#include "Programs/parlo/Commands.h"
#include "Programs/parlo/HostEngine.h"
#include "Programs/parlo/HostOptions.h"

#include "EngineLayer/Editor/EditorRegistries.h"
#include "parlo.h"
#include "parloCommands.h"
#include "parloHelper.h"
#include "parloSetting.h"
#include "parloSettingSources.h"

#include <cstdio>
#include <optional>
#include <string>

namespace parlo::cli
{
namespace
{

constexpr const char* kUsage =
    "usage: parlo translate [--project P] [--engine DIR] [--yes|--no] [--host URL] [--timeout S]\n"
    "\n"
    "Has the project's Game localization machine-translated, as one press of the plugin's\n"
    "\"Localization\" button in the editor: checks the targets' native cultures, asks the service for\n"
    "an update (AutoCheckUpdate), runs GatherText (Auto_GatherText), packs the manifests and culture\n"
    "archives (a backup stays in Content/Localization/parlo_bak.zip), uploads them, follows the\n"
    "translation's progress, applies the translated archives, then runs CompileText and the\n"
    "word-count reports (Auto_CompileText, Auto_GenerateWordCountReport). The settings are the\n"
    "plugin's (see 'parlo settings').\n"
    "\n"
    "  --project P   the project: a .uproject file or the folder holding one (default: .)\n"
    "  --engine DIR  the Unreal Engine installation whose editor runs the commandlets (default: the\n"
    "                environment variable UE_ENGINE_DIR; with neither, the commandlets do not run\n"
    "                and each logs a warning)\n"
    "  --yes, --no   the answer to the service's questions when they cannot be asked on a terminal\n"
    "                (default --no); given on a terminal, it is used instead of asking\n"
    "  --host URL    the service's base URL for this run only (the setting Host is not changed)\n"
    "  --timeout S   a request to the service that receives nothing for S seconds fails and ends\n"
    "                the run (a whole number from 1 to 3600; default 60)\n"
    "\n"
    "Messages appear on standard error, progress as a bar on a terminal and as lines otherwise; the\n"
    "full log is written to <Project>/Saved/Logs/parlo.log.\n"
    "\n"
    "Exit status:\n"
    "  0  the run completed: the translations were applied\n"
    "  1  the host could not start or the run did not end properly\n"
    "  2  wrong usage, no project found, an invalid --host, or a Host setting that cannot be used\n"
    "  3  the run was refused: a Game target without native culture, no cultures at all, or\n"
    "     localization files that could not be packed\n"
    "  4  the service answered with an error (an HTTP status other than 200, a Status of 0, a\n"
    "     question that ends the run, no or unusable translated files)\n"
    "  5  the service could not be reached (connection refused, timed out or cut off)\n"
    "  6  the run was stopped by your answer: the offered plugin update was accepted\n"
    "  7  the run completed, but some translated files could not be written (they are named in the\n"
    "     final message and the log) or the translated archive could not be saved\n";

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "parlo translate: %s\n\n%s", message.c_str(), kUsage);
    return 2;
}

bool ParseTimeout(const std::string& text, long& seconds)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    {
        return false;
    }
    const long value = std::stol(text);
    if (value < 1 || value > 3600)
    {
        return false;
    }
    seconds = value;
    return true;
}

int ExitStatusOf(ERunEnd end)
{
    switch (end)
    {
    case ERunEnd::Completed:
        return 0;
    case ERunEnd::NoNativeCulture:
    case ERunEnd::NoCultures:
    case ERunEnd::PackingFailed:
        return 3;
    case ERunEnd::CheckUpdateFailed:
    case ERunEnd::UploadFailed:
    case ERunEnd::UploadRejected:
    case ERunEnd::ServiceQuestion:
    case ERunEnd::StatusFailed:
    case ERunEnd::TranslationFailed:
    case ERunEnd::NoResult:
    case ERunEnd::ResultInvalid:
        return 4;
    case ERunEnd::NoReply:
        return 5;
    case ERunEnd::UpdateAccepted:
        return 6;
    case ERunEnd::CompletedWithFailures:
    case ERunEnd::ResultNotSaved:
        return 7;
    case ERunEnd::Running:
        return 1;
    }
    return 1;
}

} // namespace

int RunTranslate(const Args& args)
{
    HostOptions options;
    std::optional<std::string> host;
    for (size_t i = 0; i < args.size(); ++i)
    {
        std::string error;
        switch (ParseHostOption(args, i, options, true, error))
        {
        case OptionParse::Taken:
            continue;
        case OptionParse::Invalid:
            return UsageError(error);
        case OptionParse::NotMine:
            break;
        }
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--host")
        {
            if (i + 1 >= args.size())
            {
                return UsageError("--host needs a value");
            }
            host = args[++i];
            continue;
        }
        if (arg == "--timeout")
        {
            if (i + 1 >= args.size() || !ParseTimeout(args[i + 1], options.StallTimeoutSeconds))
            {
                return UsageError("--timeout needs a whole number of seconds from 1 to 3600");
            }
            ++i;
            continue;
        }
        return UsageError("unknown argument '" + arg + "'");
    }

    if (host)
    {
        // The same rule as the setting: empty, or an http(s) address without a trailing slash.
        UparloSetting check;
        std::string error;
        if (!SetPropertyText(check, *FindparloSettingProperty("Host"), *host, error))
        {
            return UsageError("--host: " + error);
        }
    }

    std::string error;
    bool bNoProject = false;
    std::unique_ptr<HostEngine> engine = HostEngine::Create(options, error, bNoProject);
    if (!engine)
    {
        std::fprintf(stderr, "parlo translate: %s\n", error.c_str());
        return bNoProject ? 2 : 1;
    }
    // Stored settings that cannot be used stop the run here, before anything is sent. The check logs
    // each problem, so the terminal shows it with the file it is in and how to fix it.
    if (HasFatalSettingProblem(CheckparloSettingsForRun(host.has_value())))
    {
        std::fprintf(stderr,
                     "parlo translate: not started: a setting cannot be used (exit status 2); log: %s\n",
                     engine->LogFilePath().c_str());
        return 2;
    }
    SetHostOverride(host);

    std::unique_ptr<FparloModule> module = InitializeModule();
    module->StartupModule();
    EditorRegistries& editor = *engine->Context().Editor;
    editor.Menus.SetReady();

    // The press, through the command list as the toolbar button runs it.
    module->GetCommandList()->ExecuteAction(*FparloCommands::Get().PluginAction);
    engine->RunMainLoop([] { return !GTranslationRunning; });

    const ERunEnd end = GTranslationHelper ? GTranslationHelper->GetEndReason() : ERunEnd::Running;
    module->ShutdownModule();
    SetHostOverride(std::nullopt);

    const int status = ExitStatusOf(end);
    std::fprintf(stderr, "parlo translate: %s (exit status %d); log: %s\n", ToString(end), status,
                 engine->LogFilePath().c_str());
    GTranslationHelper.reset();
    return status;
}

} // namespace parlo::cli

// parlo translate: one press of the plugin's "Localization" button on a project, from the command
// line. The host starts the module as the editor would, presses the button, runs the editor's main
// loop until the translation run has ended, shuts the module down and exits with a status that
// says how the run ended.

#include "Programs/parlo/CommandEngine.h"
#include "Programs/parlo/Commands.h"
#include "Programs/parlo/HostInterrupts.h"
#include "Programs/parlo/HostOptions.h"
#include "Programs/parlo/InterruptWatcher.h"
#include "Programs/parlo/TranslateDryRun.h"

#include "EngineLayer/Core/Dialogs.h"
#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/Tasks.h"
#include "EngineLayer/Editor/EditorRegistries.h"
#include "parlo.h"
#include "parloCommands.h"
#include "parloFileHelper.h"
#include "parloHelper.h"
#include "parloSetting.h"
#include "parloSettingSources.h"

#include <nlohmann/json.hpp>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

namespace parlo::cli
{
namespace
{

// Help text shown before the option list. CommandLine receives it together with the options and
// kClosing.
constexpr const char* kOpening =
    "usage: parlo translate [--project P] [--engine DIR] [--yes|--no] [--host URL] [--timeout S]\n"
    "                       [--verbose] [--json] [--dry-run]\n"
    "\n"
    "Has the project's Game localization machine-translated, as one press of the plugin's\n"
    "\"Localization\" button in the editor: checks the targets' native cultures, asks the service for\n"
    "an update (AutoCheckUpdate), runs GatherText (Auto_GatherText), packs the manifests and culture\n"
    "archives (a backup stays in Content/Localization/parlo_bak.zip), uploads them, follows the\n"
    "translation's progress, applies the translated archives, then runs CompileText and the\n"
    "word-count reports (Auto_CompileText, Auto_GenerateWordCountReport). The settings are the\n"
    "plugin's (see 'parlo settings'). 'parlo restore' puts a backup back.\n";

// Help text shown after the options; string-literal concatenation splices in the two PARLO_HELP_
// macros. Statuses 0 and 3 to 7 come from ExitStatusOf; 2 and 8 are set in RunTranslate itself.
constexpr const char* kClosing =
    "Messages appear on standard error, progress as a bar on a terminal and as lines otherwise; the\n"
    "full log, with the commandlets' own output, is written to <Project>/Saved/Logs/parlo.log.\n"
    "A run that reaches the service writes its report (what it sent, the time of each step, and per\n"
    "culture every entry it changed) to <Project>/Saved/parlo/Reports/<UTC time>-<run>.json and\n"
    ".html; 'parlo report' prints it.\n"
    "A localization step that fails (a commandlet that returns an error or does not start) is a\n"
    "warning; the run goes on. " PARLO_HELP_STOP_REQUESTS " stops a running commandlet, puts back\n"
    "what the interrupted step had changed, removes the run's work files and says what was left in\n"
    "which state; a second Ctrl-C stops at once.\n"
    "\n"
    "Exit status:\n"
    "  0  the run completed: the translations were applied\n"
    "  1  the host could not start or the run did not end properly\n"
    "  2  wrong usage, no project found, no editor in the engine folder, an invalid --host, a\n"
    "     Host setting that cannot be used, or TranslateAll on and replacing the existing\n"
    "     translations not confirmed (on a terminal, or with --yes)\n"
    "  3  the run was refused: a Game target without native culture, no cultures at all, or\n"
    "     localization files that could not be packed\n"
    "  4  the service answered with an error (an HTTP status other than 200, a Status of 0, a\n"
    "     question that ends the run, no or unusable translated files), or its translated files\n"
    "     could not be saved; no file of the project was changed by applying\n"
    "  5  the service could not be reached (connection refused, timed out or cut off)\n"
    "  6  the run was stopped by your answer: the offered plugin update was accepted\n"
    "  7  the run completed, but some translated files were not written (read-only, or refused for\n"
    "     their name; they are named in the final message and the log), or some translations were\n"
    "     not applied because they do not fit their source text (a format argument, plural or gender\n"
    "     form, rich-text tag, line break or white space at either end lost or changed; each is named\n"
    "     in a warning and keeps the project's previous translation; the setting CheckTranslations\n"
    "     turns this check off)\n"
    "  8  the run completed, but a localization step failed (GatherText, CompileText or the\n"
    "     word-count report; named in a warning, its output in the log)\n"
    PARLO_HELP_STOP_STATUSES "\n";

// Takes --timeout S into `seconds`: "" when S is a whole number from 1 to 3600, else the usage error.
std::string TakeTimeout(const std::string& text, long& seconds)
{
    // A limit of four digits keeps std::stol within range, so it cannot throw. '99999' and '-5'
    // fail here and become 0, which the range check rejects; '0300' passes as 300, and '0000'
    // passes as 0 and is then rejected.
    const bool bDigits =
        !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
    const long value = bDigits ? std::stol(text) : 0;
    if (value < 1 || value > 3600)
    {
        return "--timeout needs a whole number of seconds from 1 to 3600";
    }
    // `seconds` is written only when the value is valid.
    seconds = value;
    return std::string();
}

// Maps each end of the run to the status documented in kClosing. RunTranslate then replaces
// Interrupted's 1 with 128 plus the signal, and replaces Completed's 0 with 8 when a step failed.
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
    case ERunEnd::ResultNotSaved:
        return 4;
    case ERunEnd::NoReply:
        return 5;
    case ERunEnd::UpdateAccepted:
        return 6;
    case ERunEnd::CompletedWithFailures:
    case ERunEnd::CompletedWithRejected:
        return 7;
    case ERunEnd::Running:
    case ERunEnd::Interrupted: // the host's status says which signal
        return 1;
    }
    // Reached only for a value outside the listed cases.
    return 1;
}

// With TranslateAll the service translates again what people have translated. Says how many existing
// translations the run may replace, per target and culture, and asks (on a terminal; else --yes
// answers). True when the run may go on: nothing to replace, or the answer was Yes.
bool ConfirmTranslateAll(IDialogs& dialogs)
{
    // Sums over non-native cultures that have at least one translation. For example, Game/de with
    // 12 and Game/fr with 1 give a total of 13 and the text 'Game/de 12, Game/fr 1'.
    int64_t total = 0;
    std::string perCulture;
    for (const FparloCultureSurvey& culture : parloFileHelper::SurveyCultures(true))
    {
        if (culture.bNative || culture.Translated == 0)
        {
            continue;
        }
        total += culture.Translated;
        perCulture += (perCulture.empty() ? "" : ", ") + culture.Target + "/" + culture.Culture + " " +
                      std::to_string(culture.Translated);
    }
    // Nothing existing would be replaced, so there is nothing to ask.
    if (total == 0)
    {
        return true;
    }
    // A total of exactly 1 gives the singular 'translation'.
    const std::string question = "TranslateAll is on: the service may replace " + std::to_string(total) +
                                 " existing translation" + (total == 1 ? "" : "s") + " (" + perCulture +
                                 "); the current files are kept in the backup. Replace them?";
    // Any answer other than Yes refuses the run.
    return dialogs.ShowMessage(MessageType::YesNo, question) == MessageAnswer::Yes;
}

// Prints the run report (or, for a run that never reached the service, its outcome alone) as one
// JSON document on standard output, with the exit status added, for build pipelines.
void PrintReportJson(const std::string& reportPath, const std::string& outcome, int status)
{
    nlohmann::json report;
    // An empty path (no report was written) or an unreadable file leaves `report` null.
    if (const std::optional<std::string> text = reportPath.empty() ? std::nullopt : Files::LoadText(reportPath))
    {
        // Parsing without exceptions yields a discarded value for invalid JSON. That value is not
        // an object, so a broken report also takes the fallback below.
        report = nlohmann::json::parse(*text, nullptr, false);
    }
    if (!report.is_object())
    {
        // The fallback carries only the outcome's name and a null Report; a real report instead
        // gets its own path as Report.
        report = {{"Outcome", outcome}, {"Report", nullptr}};
    }
    else
    {
        report["Report"] = reportPath;
    }
    // Set last, so this run's final status overrides the ExitStatus the report file already holds.
    report["ExitStatus"] = status;
    // Indented by two spaces, with non-ASCII text kept as UTF-8; invalid UTF-8 is replaced instead
    // of making dump throw.
    std::fputs((report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n").c_str(), stdout);
}

} // namespace

// Parses the options, then either runs the dry run or starts the editor host, presses the plugin's
// button and runs the main loop until the run ends. The end of the run becomes an exit status and
// a final line on standard error.
int RunTranslate(const Args& args)
{
    HostOptions options;
    std::optional<std::string> host;
    bool bDryRun = false;
    bool bJson = false; // the run report's JSON on standard output at the end
    // Each option writes into the locals above. --timeout is parsed by TakeTimeout straight into
    // options.StallTimeoutSeconds, and TakeTimeout's error text becomes the usage error.
    const CommandLine commandLine(
        "translate", kOpening,
        {
            ProjectOption(options),
            EngineOption(
                options,
                "the Unreal Engine installation (or its Engine folder) whose editor runs the commandlets "
                "(default: the environment variable UE_ENGINE_DIR). With neither, parlo runs its "
                "built-in commandlets: they gather from source and config files, compile and write the "
                "reports; gathering from assets and metadata needs the engine and is skipped with a "
                "warning"),
            AnswerOption(options,
                         "the answer to the service's questions when they cannot be asked on a terminal "
                         "(default --no); given on a terminal, it is used instead of asking"),
            Value({"--host"}, "URL",
                  "the service's base URL for this run only (the setting Host is not changed)", host),
            VerboseOption(options),
            Flag({"--json"},
                 "print the run's report as JSON on standard output at the end (with the exit status; for a "
                 "run that did not reach the service, its outcome alone)",
                 bJson),
            Flag({"--dry-run"},
                 "check and pack as a run would, into a temporary folder, and print per target and culture "
                 "the entries that would be sent, their words and characters, and the upload's size; runs "
                 "no commandlet, sends nothing, changes no file",
                 bDryRun),
            {{"--timeout"},
             "S",
             "a request to the service that sends and receives nothing for S seconds fails and ends the run "
             "(a whole number from 1 to 3600; default 300: the reply that completes a translation carries "
             "the whole archive, and a slow service must not cost a finished translation). A connection "
             "that is not made within 15 seconds fails in any case",
             [&options](const std::string&, const std::string& value)
             { return TakeTimeout(value, options.StallTimeoutSeconds); }},
        },
        kClosing);
    // A status here means parsing has ended the command, for example on a usage error, and it is
    // returned unchanged.
    if (const std::optional<int> status = commandLine.ParseOrExit(args))
    {
        return *status;
    }

    if (host)
    {
        // The same rule as the setting: empty, or an http(s) address without a trailing slash.
        UparloSetting check;
        std::string error;
        // Validation runs through a throwaway settings object, so the stored Host stays untouched.
        // A rejected value is a usage error, which is status 2 in the help.
        if (!SetPropertyText(check, *FindparloSettingProperty("Host"), *host, error))
        {
            return commandLine.UsageError("--host: " + error);
        }
    }

    if (bDryRun)
    {
        // Nothing of the project may change, not even its log file.
        options.bWriteLogFile = false;
        // The dry run starts the editor without the interrupt watcher, and a failed start returns
        // the host's own status.
        int status = 0;
        const std::unique_ptr<CommandEngine> engine =
            CommandEngine::StartEditor("translate", options, status);
        if (!engine)
        {
            return status;
        }
        // The same settings check as a real run. After it passes, RunDryRun's status becomes the
        // command's status.
        if (HasFatalSettingProblem(CheckparloSettingsForRun(host.has_value())))
        {
            std::fprintf(stderr, "parlo translate --dry-run: a setting cannot be used (exit status 2)\n");
            return 2;
        }
        return RunDryRun();
    }

    // Before any other thread starts, so that every thread leaves the signals to the watcher.
    HostInterrupts interrupts("translate", "; the step in progress was not undone",
                              [](HostEngine& hostEngine)
                              {
                                  // A run that waits for the service ends now; one in a step ends when
                                  // the step has put its files back.
                                  hostEngine.Context().MainThread->Post(
                                      []
                                      {
                                          // Posted to the main thread instead of being called from
                                          // the watcher. The helper may not exist yet, or may
                                          // already be gone, when this runs, hence the check.
                                          if (GTranslationHelper)
                                          {
                                              GTranslationHelper->OnEngineExitRequested();
                                          }
                                      });
                              });

    int startStatus = 0;
    const std::unique_ptr<CommandEngine> engine =
        CommandEngine::StartEditor("translate", options, startStatus, &interrupts);
    if (!engine)
    {
        // A failed start returns the host's status unchanged.
        return startStatus;
    }
    // Stored settings that cannot be used stop the run here, before anything is sent. The check logs
    // each problem, so the terminal shows it with the file it is in and how to fix it.
    if (HasFatalSettingProblem(CheckparloSettingsForRun(host.has_value())))
    {
        std::fprintf(stderr,
                     "parlo translate: not started: a setting cannot be used (exit status 2); log: %s\n",
                     engine->Editor().LogFilePath().c_str());
        return 2;
    }
    // Asked only after the settings check and before the host override and the module start, so a
    // refusal leaves nothing started and nothing changed.
    if (UparloSetting::GetDefault().TranslateAll && !ConfirmTranslateAll(*engine->Context().Dialogs))
    {
        std::fprintf(
            stderr,
            "parlo translate: not started: TranslateAll is on and replacing the existing translations "
            "was not confirmed (exit status 2); answer yes on a terminal, pass --yes, or set "
            "TranslateAll False\n");
        return 2;
    }
    // The --host value applies to this run only and is cleared again after StopModule.
    SetHostOverride(host);

    // Every path from here reaches StopModule below.
    FparloModule& module = engine->StartModule();

    // The press, through the command list as the toolbar button runs it.
    if (!IsEngineExitRequested())
    {
        // The press starts the run, and the main loop then turns until GTranslationRunning goes
        // false. An interrupt that arrived before this point skips both.
        module.GetCommandList()->ExecuteAction(*FparloCommands::Get().PluginAction);
        engine->Editor().RunMainLoop([] { return !GTranslationRunning; });
    }

    // Every value is taken from the helper before StopModule. With no helper, the run counts as
    // Interrupted and the state says that nothing was changed.
    const ERunEnd end = GTranslationHelper ? GTranslationHelper->GetEndReason() : ERunEnd::Interrupted;
    const std::vector<std::string> failedSteps =
        GTranslationHelper ? GTranslationHelper->GetFailedSteps() : std::vector<std::string>();
    const size_t rejected = GTranslationHelper ? GTranslationHelper->GetRejectedCount() : 0;
    const std::string interruptedState = GTranslationHelper ? GTranslationHelper->GetInterruptedState()
                                                            : "the run had not started; nothing was changed";
    const std::string endDetail = GTranslationHelper ? GTranslationHelper->GetEndDetail() : std::string();
    const std::string reportPath = GTranslationHelper ? GTranslationHelper->GetReportPath() : std::string();
    engine->StopModule();
    SetHostOverride(std::nullopt);

    int status = ExitStatusOf(end);
    if (end == ERunEnd::Interrupted)
    {
        const int signal = interrupts.Received();
        // 128 plus the signal number, as shells report it: SIGINT (2) gives 130 and SIGTERM (15)
        // gives 143.
        status = 128 + signal;
        std::fprintf(stderr,
                     "parlo translate: interrupted by %s: %s; the run's work files were removed (exit status "
                     "%d); log: %s\n",
                     SignalName(signal), interruptedState.c_str(), status,
                     engine->Editor().LogFilePath().c_str());
    }
    else if (end == ERunEnd::CompletedWithRejected)
    {
        // The status stays ExitStatusOf's 7, and the wording follows the count. A count of 1 gives
        // 'translation was … it does … its'; a count of 3 gives 'translations were … they do …
        // their'.
        std::fprintf(stderr,
                     "parlo translate: completed, but %zu %s not applied because %s not fit %s source text, "
                     "as named above (exit status %d); log: %s\n",
                     rejected, rejected == 1 ? "translation was" : "translations were",
                     rejected == 1 ? "it does" : "they do", rejected == 1 ? "its" : "their", status,
                     engine->Editor().LogFilePath().c_str());
    }
    else if (end == ERunEnd::Completed && !failedSteps.empty())
    {
        // Only a plain Completed end with failed steps becomes 8, and only the first failed step
        // is named.
        status = 8;
        std::fprintf(
            stderr,
            "parlo translate: completed, but a localization step failed (exit status %d): %s; log: %s\n",
            status, failedSteps.front().c_str(), engine->Editor().LogFilePath().c_str());
    }
    else
    {
        // Every other end prints its name, then endDetail after ': ' when there is one.
        std::fprintf(stderr, "parlo translate: %s (exit status %d)%s%s; log: %s\n", ToString(end), status,
                     endDetail.empty() ? "" : ": ", endDetail.c_str(),
                     engine->Editor().LogFilePath().c_str());
    }
    if (bJson)
    {
        // The JSON goes to standard output after the message on standard error, and carries the
        // same status.
        PrintReportJson(reportPath, ToString(end), status);
    }
    // The helper is released only after its report path has been read and printed.
    GTranslationHelper.reset();
    return status;
}

} // namespace parlo::cli

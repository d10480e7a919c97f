// parlo restore: lists the backups of the localization files that packing keeps, and puts one back:
// the manifests and culture archives as they were before a translation run, or before a restore.

#include "Programs/parlo/CommandEngine.h"
#include "Programs/parlo/Commands.h"
#include "Programs/parlo/HostInterrupts.h"
#include "Programs/parlo/HostOptions.h"
#include "Programs/parlo/InterruptWatcher.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Headless/HeadlessDialogs.h"
#include "parloBackupHistory.h"
#include "parloBackupRestore.h"
#include "parloFileHelper.h"
#include "parloHelper.h"
#include "parloSetting.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace parlo::cli
{
namespace
{

// Help text before the options. Its BackupsToKeep default and history path are prose only;
// ListBackups reads the setting itself.
constexpr const char* kOpening =
    "usage: parlo restore [--project P] --list\n"
    "       parlo restore [--project P] [RUN | --file ZIP] [--target T]... [--culture C]... [--yes|--no]\n"
    "                     [--compile [--engine DIR]] [--verbose]\n"
    "\n"
    "Puts a backup of the localization files back: the Game targets' manifests and culture archives\n"
    "as they were before a translation run. Every packing keeps its backup in\n"
    "Content/Localization/parlo_bak.zip (replaced by the next run) and in the backup history,\n"
    "<Project>/Saved/parlo/Backups/<UTC time>-<run number>.zip, which keeps the newest BackupsToKeep\n"
    "(a setting, default 20; see 'parlo settings').\n";

// Help text after the options. PARLO_HELP_STOP_STATUSES is joined to the literals around it by
// string concatenation. The statuses listed are the ones RunRestore returns: 0, 1, 2, 3, 4, 8, and
// 128 plus a signal number.
constexpr const char* kClosing =
    "A member <Target>/<Manifest> or <Target>/<culture>/<Archive> goes back where packing reads it:\n"
    "the target's folder named by its gather script (SourcePath, ManifestName, ArchiveName). First\n"
    "the whole backup is read and checked, and every file is shown as changed, unchanged or new; on a\n"
    "terminal you are asked before anything is written, elsewhere --yes is needed. The files that\n"
    "will be replaced are first saved, as they are, as a backup of the history of their own\n"
    "(<UTC time>-before-restore.zip): restoring that one undoes the restore (new files stay). Each\n"
    "file is written to a temporary file beside it and renamed over it; a file that already holds\n"
    "the backup's content is not rewritten.\n"
    "\n"
    "Nothing at all is restored when a selected member cannot be: a name that leads outside the\n"
    "localization folder ('..', an absolute path), one that is not a manifest or culture archive of\n"
    "a Game target, or a file that would change but is read-only (under source control and not\n"
    "checked out). Each is named; make the file writable, or leave it out with --target/--culture.\n"
    "If a file cannot be written, the files written before it are put back.\n"
    "\n"
    "Exit status:\n"
    "  0  restored; or nothing to restore (every file already holds the backup's content); or listed\n"
    "  1  the backup cannot be read or is damaged, the files could not be saved in the history first,\n"
    "     or a file could not be written (the others were put back); nothing was restored\n"
    "  2  wrong usage, no project found, no such backup, nothing selected by --target/--culture, or\n"
    "     not confirmed: no terminal to ask on and no --yes (what would be restored is shown)\n"
    "  3  refused: a member that leads elsewhere or is not a localization file, or a read-only file\n"
    "     that would change; nothing was restored\n"
    "  4  not restored: you answered No, or --no was given\n"
    "  8  restored, but CompileText failed (named in a warning, its output in the log)\n"
    PARLO_HELP_STOP_STATUSES "; what was written is put back\n";

// Filled by the CommandLine built in RestoreCommandLine, then checked by ParseArguments. Run and
// File are never both set after a successful parse.
struct RestoreOptions
{
    HostOptions Host;
    bool bList = false;
    std::optional<std::string> Run;
    std::optional<std::string> File;
    // Checked against the project's targets by CheckSelection, then handed to PlanRestore.
    FparloRestoreSelection Selection;
    bool bCompile = false;
};

// The command line of parlo restore, its values going into `options`.
CommandLine RestoreCommandLine(RestoreOptions& options)
{
    // The options bind fields of `options` by reference, so the returned CommandLine must not
    // outlive it; RunRestore keeps both in one scope. RUN binds no field: operands come back from
    // ParseOrExit in a list.
    return CommandLine(
        "restore", kOpening,
        {
            Flag({"--list"},
                 "lists the backups of the history, newest first: name, time, the run that made it, and its "
                 "files, targets and cultures",
                 options.bList),
            Operand("RUN",
                    "the backup to restore: a run number (as in the names) or a file name of the history "
                    "(default: the newest)"),
            NotEmpty(Value({"--file"}, "ZIP",
                           "restores the backup archive ZIP instead, e.g. Content/Localization/parlo_bak.zip",
                           options.File)),
            NotEmpty(Values({"--target"}, "T",
                            "only the files of the Game target T (may be given more than once)",
                            options.Selection.Targets)),
            NotEmpty(
                Values({"--culture"}, "C",
                       "only the culture archives of culture C, no manifest (may be given more than once)",
                       options.Selection.Cultures)),
            AnswerOption(options.Host,
                         "--yes restores without asking; --no shows what would be restored and stops"),
            Flag({"--compile"},
                 "runs CompileText afterwards, as 'parlo translate' does: with the engine's editor when "
                 "--engine DIR or UE_ENGINE_DIR names one, else with the built-in commandlets",
                 options.bCompile),
            EngineOption(options.Host,
                         "with --compile: the Unreal Engine installation (or its Engine folder) whose "
                         "editor runs CompileText (default: the environment variable UE_ENGINE_DIR)"),
            VerboseOption(options.Host),
            ProjectOption(options.Host),
        },
        kClosing);
}

// Reads the arguments into `options`; an exit status when the command ends here (help, usage error).
std::optional<int> ParseArguments(const Args& args, const CommandLine& commandLine, RestoreOptions& options)
{
    // Receives the operands, that is the RUN values given.
    std::vector<std::string> runs;
    if (const std::optional<int> status = commandLine.ParseOrExit(args, runs))
    {
        return status;
    }
    // Two or more names are refused; the message quotes only the first two.
    if (runs.size() > 1)
    {
        return commandLine.UsageError("more than one backup named: '" + runs[0] + "' and '" + runs[1] + "'");
    }
    if (!runs.empty())
    {
        options.Run = runs.front();
    }
    if (options.Run && options.File)
    {
        return commandLine.UsageError("name the backup either as RUN or with --file, not both");
    }
    // --list is refused together with a backup name, --compile, --yes/--no, --target or --culture.
    if (options.bList && (options.Run || options.File || options.bCompile || options.Host.bAnswerGiven ||
                          !options.Selection.Targets.empty() || !options.Selection.Cultures.empty()))
    {
        return commandLine.UsageError("--list takes no other option but --project");
    }
    // RUN is compared only with run numbers and history file names in FindBackup, so a value with
    // a slash is sent to --file instead.
    if (options.Run && options.Run->find_first_of("/\\") != std::string::npos)
    {
        return commandLine.UsageError(
            "RUN is a run number or a file name of the history; give a path with --file");
    }
    return std::nullopt;
}

// A path as the user knows it: relative to the project's folder when it lies inside it.
std::string Shown(const std::string& path)
{
    // rfind at position 0 is a prefix test. For example, with project folder '/w/Game/',
    // '/w/Game/Content/x.zip' is shown as 'Content/x.zip', while a path outside is shown whole.
    const std::string& project = Engine().Paths.ProjectDir;
    return path.rfind(project, 0) == 0 ? path.substr(project.size()) : path;
}

// Keeps first-seen order and drops empty values and repeats.
void AddOnce(std::vector<std::string>& list, const std::string& value)
{
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end())
    {
        list.push_back(value);
    }
}

std::string Joined(const std::vector<std::string>& list)
{
    std::string text;
    for (const std::string& item : list)
    {
        text += (text.empty() ? "" : " ") + item;
    }
    // '-' stands for an empty list, so the column is never blank.
    return text.empty() ? "-" : text;
}

// What a backup holds, for the list: "6 files  targets: Game  cultures: ca de en".
std::string DescribeContents(const std::string& path)
{
    // A backup that cannot be read still gets a line in the list, with the reason, instead of
    // stopping it.
    const FparloBackupMembers members = ReadBackupMembers(path);
    if (!members.Error.empty())
    {
        return "cannot be read: " + members.Error;
    }
    std::vector<std::string> targets;
    std::vector<std::string> cultures;
    size_t files = 0;
    for (const std::string& name : members.Names)
    {
        // Names ending in '/' are folder entries of the zip and are not counted as files.
        if (name.empty() || name.back() == '/')
        {
            continue;
        }
        ++files;
        // The target is the text before the first '/', or the whole name when there is none.
        const size_t first = name.find('/');
        AddOnce(targets, name.substr(0, first));
        const size_t second = first == std::string::npos ? std::string::npos : name.find('/', first + 1);
        // A culture is taken only from names with exactly two slashes. For 'Game/de/Game.archive',
        // first is 4 and second is 7, giving culture 'de'. 'Game/Game.manifest' has one slash and
        // gives no culture.
        if (second != std::string::npos && name.find('/', second + 1) == std::string::npos)
        {
            AddOnce(cultures, name.substr(first + 1, second - first - 1));
        }
    }
    // 'file ' has a trailing space so that one file and several files line up.
    return std::to_string(files) + (files == 1 ? " file " : " files") + "  targets: " + Joined(targets) +
           "  cultures: " + Joined(cultures);
}

int ListBackups()
{
    // Oldest first, as FindBackup treats the last entry as the newest; the loop below prints it in
    // reverse.
    const std::vector<FparloBackupEntry> entries = parloBackupHistory::List();
    const std::string folder = parloBackupHistory::GetFolder();
    if (entries.empty())
    {
        std::printf("No backups in %s yet: every translation run adds one when it packs.\n", folder.c_str());
    }
    else
    {
        std::printf("Backups of %s in %s, newest first (BackupsToKeep=%d):\n",
                    Engine().Paths.ProjectName().c_str(), folder.c_str(),
                    static_cast<int>(UparloSetting::GetDefault().BackupsToKeep));
        // The longest file name sets the width of the first column via %-*s.
        size_t width = 0;
        for (const FparloBackupEntry& entry : entries)
        {
            width = std::max(width, entry.FileName.size());
        }
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        {
            std::printf("  %-*s  %s  %-16s  %s\n", static_cast<int>(width), entry->FileName.c_str(),
                        entry->DisplayTime().c_str(), entry->DisplayOrigin().c_str(),
                        DescribeContents(entry->Path).c_str());
        }
        std::printf(
            "'parlo restore RUN' puts one back (RUN: its run number or file name; default: the newest).\n");
    }
    // The packing's own backup is shown even when the history is empty; listing returns 0 either
    // way.
    const std::string latest = parloFileHelper::GetBackupArchivePath();
    if (Files::Exists(latest))
    {
        std::printf("The latest packing's backup is also %s: %s (restore it with --file).\n",
                    Shown(latest).c_str(), DescribeContents(latest).c_str());
    }
    return 0;
}

// The backup that RUN names (or the newest), or an exit status after saying why there is none.
std::optional<std::string> FindBackup(const std::optional<std::string>& run, int& status)
{
    // Set first so that every nullopt below means exit status 2.
    status = 2;
    const std::vector<FparloBackupEntry> entries = parloBackupHistory::List();
    const std::string folder = parloBackupHistory::GetFolder();
    if (entries.empty())
    {
        std::fprintf(stderr, "parlo restore: no backups in %s yet%s\n", folder.c_str(),
                     Files::Exists(parloFileHelper::GetBackupArchivePath())
                         ? ("; the latest packing's backup can be restored with --file " +
                            parloFileHelper::GetBackupArchivePath())
                               .c_str()
                         : "");
        return std::nullopt;
    }
    if (!run)
    {
        // Without RUN the newest backup is taken, with no check of its run number.
        return entries.back().Path;
    }
    std::vector<const FparloBackupEntry*> found;
    // RUN counts as a run number only if it is all digits. It is then compared with the number
    // printed back, so '01077' does not match run 1077 by number, only possibly by file name.
    const bool bNumber = !run->empty() && run->find_first_not_of("0123456789") == std::string::npos;
    for (const FparloBackupEntry& entry : entries)
    {
        const bool bSameRun = bNumber && entry.RunNumber && std::to_string(*entry.RunNumber) == *run;
        // A file name matches with or without its '.zip'.
        if (bSameRun || entry.FileName == *run || entry.FileName == *run + ".zip")
        {
            found.push_back(&entry);
        }
    }
    if (found.size() == 1)
    {
        return found.front()->Path;
    }
    if (found.empty())
    {
        std::fprintf(stderr,
                     "parlo restore: no backup of run or with the name '%s' in %s ('parlo restore --list' "
                     "shows them)\n",
                     run->c_str(), folder.c_str());
        return std::nullopt;
    }
    // Several backups share the run number, so each is listed with its time and none is chosen.
    std::fprintf(stderr, "parlo restore: %zu backups are of run %s; name one by its file name:\n",
                 found.size(), run->c_str());
    for (const FparloBackupEntry* entry : found)
    {
        std::fprintf(stderr, "  %s  %s\n", entry->FileName.c_str(), entry->DisplayTime().c_str());
    }
    return std::nullopt;
}

// Checks --target and --culture against the project's Game targets; empty when they name only what
// is there.
std::string CheckSelection(const FparloRestoreSelection& selection)
{
    // Target names in the map's order, collected only for the error message.
    const TparloOrderedMap<std::vector<std::string>> targets = parloFileHelper::GetTargetCultures();
    std::string known;
    for (const auto& [name, cultures] : targets)
    {
        known += (known.empty() ? "" : ", ") + name;
    }
    for (const std::string& target : selection.Targets)
    {
        if (targets.Find(target) == nullptr)
        {
            return "--target " + target + ": the project has no Game target of that name (" +
                   (known.empty() ? std::string("it has none") : "its Game targets: " + known) + ")";
        }
    }
    for (const std::string& culture : selection.Cultures)
    {
        bool bFound = false;
        for (const auto& [name, cultures] : targets)
        {
            // A culture passes when some target, for which the selection's Selects holds, lists
            // that culture.
            bFound = bFound || (selection.Selects(name, culture) &&
                                std::find(cultures.begin(), cultures.end(), culture) != cultures.end());
        }
        if (!bFound)
        {
            return "--culture " + culture + ": no selected Game target has that culture";
        }
    }
    // An empty string means the selection is acceptable.
    return std::string();
}

void PrintPlan(const FparloRestorePlan& plan, const std::string& origin)
{
    std::printf("Restoring from %s%s:\n", Shown(plan.Archive).c_str(), origin.c_str());
    for (const FparloRestoreFile& file : plan.Files)
    {
        // Changed, new and unchanged files are shown with paths relative to the project when
        // inside it.
        std::printf("  %-9s  %s\n", ToString(file.Change), Shown(file.Path).c_str());
    }
    for (const FparloRestoreRefusal& refusal : plan.Refused)
    {
        // Refusals show the member name as stored in the backup, with the reason.
        std::printf("  %-9s  %s: %s\n", "refused", refusal.Member.c_str(), refusal.Reason.c_str());
    }
    std::printf("%zu changed, %zu new, %zu unchanged", plan.Count(EparloRestoreChange::Changed),
                plan.Count(EparloRestoreChange::New), plan.Count(EparloRestoreChange::Unchanged));
    if (!plan.Refused.empty())
    {
        std::printf(", %zu refused", plan.Refused.size());
    }
    if (plan.NotSelected > 0)
    {
        std::printf("; %d not selected by --target/--culture", static_cast<int>(plan.NotSelected));
    }
    std::printf("\n");
    // Flushed so that the plan appears before the stderr messages or the question that follow.
    std::fflush(stdout);
}

// Runs CompileText over every Game target as the translation run does. The exit status that follows.
int Compile(HostEngine& engine, HostInterrupts& interrupts)
{
    // A false result from CompileText is taken as an interruption, and the exit status becomes 128
    // plus the signal number.
    const auto helper = std::make_shared<parloHelper>();
    if (!helper->CompileText())
    {
        const int status = 128 + interrupts.Received();
        std::fprintf(stderr, "parlo restore: interrupted by %s during CompileText: %s (exit status %d)\n",
                     SignalName(interrupts.Received()), helper->GetInterruptedState().c_str(), status);
        return status;
    }
    // Only the first failed step is named; its output is in the log, which exists because
    // --compile turns the log file on.
    if (!helper->GetFailedSteps().empty())
    {
        std::fprintf(stderr,
                     "parlo restore: restored, but a localization step failed (exit status 8): %s; log: %s\n",
                     helper->GetFailedSteps().front().c_str(), engine.LogFilePath().c_str());
        return 8;
    }
    std::fprintf(stderr, "parlo restore: CompileText done\n");
    return 0;
}

} // namespace

// Steps run in order: parse, catch signals, start the engine, then list or find the backup, check
// the selection, plan, refuse or confirm, apply, report, and compile if asked. Parsing comes
// before the engine starts, so usage errors and help start nothing.
int RunRestore(const Args& args)
{
    RestoreOptions options;
    const CommandLine commandLine = RestoreCommandLine(options);
    if (const std::optional<int> status = ParseArguments(args, commandLine, options))
    {
        return *status;
    }

    // Before any other thread starts, so that every thread leaves the signals to the watcher. A signal
    // stops the restore between two files (what was written is put back) or stops CompileText.
    HostInterrupts interrupts("restore", "");

    // The log file holds CompileText's output; without it, a restore shows all it has to say on the
    // terminal, and listing or refusing writes nothing into the project.
    options.Host.bWriteLogFile = options.bCompile;
    // Set by StartEditor to the status to return when it gives back no engine.
    int startStatus = 0;
    const std::unique_ptr<CommandEngine> engine =
        CommandEngine::StartEditor("restore", options.Host, startStatus, &interrupts);
    if (!engine)
    {
        return startStatus;
    }

    // Listing needs the started engine for the project's paths and settings, but writes nothing.
    if (options.bList)
    {
        return ListBackups();
    }

    // The backup: a file given, or one of the history.
    std::string archive;
    std::string origin;
    if (options.File)
    {
        // A relative --file is resolved to a full path before it is checked.
        archive = Paths::ConvertRelativePathToFull(*options.File);
        if (!Files::Exists(archive))
        {
            std::fprintf(stderr, "parlo restore: --file %s: there is no such file\n", options.File->c_str());
            return 2;
        }
    }
    else
    {
        int status = 0;
        const std::optional<std::string> found = FindBackup(options.Run, status);
        if (!found)
        {
            return status;
        }
        archive = *found;
        // Text after the last '/', the file name, which ParseFileName reads for the run and time
        // shown in the plan's heading.
        const std::string name = archive.substr(archive.rfind('/') + 1);
        if (const std::optional<FparloBackupEntry> entry = parloBackupHistory::ParseFileName(name))
        {
            origin = " (" + entry->DisplayOrigin() + ", " + entry->DisplayTime() + ")";
        }
    }
    // Checked only after the backup is found, so a missing backup is reported first. A bad
    // selection exits 2, like other usage errors.
    if (const std::string problem = CheckSelection(options.Selection); !problem.empty())
    {
        return commandLine.UsageError(problem);
    }

    const FparloRestorePlan plan = PlanRestore(archive, options.Selection);
    if (!plan.Error.empty())
    {
        std::fprintf(stderr, "parlo restore: %s; nothing was restored\n", plan.Error.c_str());
        return 1;
    }
    // An empty plan exits 0 when nothing was selected, but 2 when --target/--culture left nothing.
    const bool bSelected = !options.Selection.Targets.empty() || !options.Selection.Cultures.empty();
    if (plan.Files.empty() && plan.Refused.empty())
    {
        std::fprintf(stderr, "parlo restore: %s holds no localization file%s; nothing to restore\n",
                     Shown(archive).c_str(), bSelected ? " selected by --target/--culture" : "");
        return bSelected ? 2 : 0;
    }
    PrintPlan(plan, origin);
    // The plan, refusals included, is printed before this check, so each refused member is already
    // named when the restore stops with 3.
    if (!plan.CanRestore())
    {
        std::fprintf(stderr,
                     "parlo restore: refused: %zu selected file%s cannot be restored (named above); nothing "
                     "was restored. Make a read-only file writable (check it out), or leave what is "
                     "refused out with --target/--culture.\n",
                     plan.Refused.size(), plan.Refused.size() == 1 ? "" : "s");
        return 3;
    }

    // Unchanged files need no writing and are not counted or asked about.
    const size_t changes = plan.Count(EparloRestoreChange::Changed) + plan.Count(EparloRestoreChange::New);
    if (changes == 0)
    {
        std::fprintf(stderr,
                     "parlo restore: nothing to restore: every file already holds the backup's content\n");
        // With all files already as in the backup, --compile still runs.
        return options.bCompile ? Compile(engine->Editor(), interrupts) : 0;
    }
    // --yes goes straight to applying. --no exits 4. Without either, it asks on a terminal, or
    // exits 2 when there is none.
    if (!(options.Host.bAnswerGiven && options.Host.StandingAnswer == MessageAnswer::Yes))
    {
        if (options.Host.bAnswerGiven)
        {
            std::fprintf(stderr, "parlo restore: not restored (--no)\n");
            return 4;
        }
        if (!HeadlessDialogOptions::ForTerminal(MessageAnswer::No, "").bAskOnTerminal)
        {
            std::fprintf(stderr,
                         "parlo restore: not restored: there is no terminal to ask on; give --yes to restore "
                         "these files\n");
            return 2;
        }
        const std::string question = "Restore " + std::to_string(changes) +
                                     (changes == 1 ? " file" : " files") +
                                     "? The files replaced are saved in the backup history first.";
        if (Engine().Dialogs->ShowMessage(MessageType::YesNo, question) != MessageAnswer::Yes)
        {
            std::fprintf(stderr, "parlo restore: not restored\n");
            // A No caused by an interrupt request exits with 128 plus the signal; any other
            // non-Yes answer exits 4.
            return IsEngineExitRequested() ? 128 + interrupts.Received() : 4;
        }
    }

    const FparloRestoreResult result = ApplyRestore(plan, archive);
    if (result.bInterrupted || !result.Error.empty())
    {
        // An interruption exits with 128 plus the signal; any other failure exits 1. Files that
        // could not be put back are named after the message.
        const int status = result.bInterrupted ? 128 + interrupts.Received() : 1;
        std::fprintf(stderr, "parlo restore: %s (exit status %d)\n",
                     result.bInterrupted
                         ? ("interrupted by " + std::string(SignalName(interrupts.Received())) +
                            ": the files written were put back; nothing was restored")
                               .c_str()
                         : result.Error.c_str(),
                     status);
        for (const std::string& path : result.NotPutBack)
        {
            std::fprintf(stderr, "parlo restore: %s could not be put back as it was\n", path.c_str());
        }
        return status;
    }
    std::fprintf(stderr, "parlo restore: restored %zu %s from %s\n", result.Written.size(),
                 result.Written.size() == 1 ? "file" : "files", Shown(archive).c_str());
    if (!result.SavedBackup.empty())
    {
        // The saved backup's file name holds no '/', so it passes ParseArguments as RUN and
        // FindBackup matches it by name.
        const std::string name = result.SavedBackup.substr(result.SavedBackup.rfind('/') + 1);
        std::fprintf(stderr,
                     "parlo restore: the replaced files as they were are saved as %s; 'parlo restore %s' "
                     "puts them back\n",
                     Shown(result.SavedBackup).c_str(), name.c_str());
    }
    // CompileText runs only after a successful restore.
    return options.bCompile ? Compile(engine->Editor(), interrupts) : 0;
}

} // namespace parlo::cli

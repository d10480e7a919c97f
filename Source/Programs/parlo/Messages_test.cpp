// The messages a new user meets first, each from the real program: the file or value at fault is
// named and the message says what to do. One row per situation: how the project or the files are
// spoiled, the command, its exit status and what the output must say.

#include "EngineLayer/Core/Paths.h"
#include "Programs/parlo/Testing/ProgramRuns.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace parlo::testing
{
namespace
{

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A work folder open to every user (the program may run as nobody) with a copy of the sample.
class Workspace
{
public:
    // Each workspace gets its own folder, named from the process id and a counter, so two rows or
    // two test processes never share files. A leftover of the same name from an earlier run is
    // removed first.
    Workspace()
    {
        root_ = fs::temp_directory_path() / ("parlo-messages-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(counter_++));
        fs::remove_all(root_);
        fs::create_directories(root_);
        // The sample project is copied whole, so a row may spoil its copy freely without touching
        // the repository.
        fs::copy(fs::path(PARLO_REPO_ROOT) / "Examples" / "SampleGame", Project(), fs::copy_options::recursive);
        // The platform's saved Engine.ini points the Host setting at port 1 on the local machine.
        // It also turns off the automatic update check and the automatic gather, compile and
        // word-count steps, so a run does only what the command asks.
        WriteText(Project() / "Saved" / "Config" / Paths::PlatformConfigName() / "Engine.ini",
                  "[/Script/parlo.parloSetting]\nHost=http://127.0.0.1:1\nAutoCheckUpdate=False\n"
                  "Auto_GatherText=False\nAuto_CompileText=False\nAuto_GenerateWordCountReport=False\n");
    }
    ~Workspace()
    {
        // Folders a row made read-only must be writable again to be removed.
        for (fs::recursive_directory_iterator it(root_), end; it != end; ++it)
        {
            if (it->is_directory())
            {
                // owner_all is added rather than set, so the other bits stay. Only folders need
                // it, since removing an entry takes write access to its folder, not to the entry.
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add);
            }
        }
        fs::remove_all(root_);
    }
    fs::path Root() const { return root_; }
    fs::path Project() const { return root_ / "SampleGame"; }

    // Opens everything below the root to every user, as a shared checkout would be.
    void OpenToEveryone() const
    {
        fs::permissions(root_, fs::perms::all);
        for (fs::recursive_directory_iterator it(root_), end; it != end; ++it)
        {
            // Files get read and write for everyone but no execute bit. Folders get every bit, so
            // any user can enter them and create entries.
            fs::permissions(it->path(), it->is_directory() ? fs::perms::all : fs::perms(0666));
        }
    }

private:
    fs::path root_;
    static inline int counter_ = 0;
};

struct MessageCase
{
    const char* Name;
    std::function<void(const Workspace&)> Prepare; // spoils the copy
    std::function<std::vector<std::string>(const Workspace&)> Args;
    int ExitStatus;
    std::vector<std::string> Says;                              // each must appear in the output
    std::function<void(const Workspace&)> After = [](auto&) {}; // further checks on the files
    bool bNeedsPermissionBits = false; // root passes them by: the program must run as another user
};

// Lets gtest print a row by its name in failure messages instead of dumping its bytes.
void PrintTo(const MessageCase& row, std::ostream* out)
{
    *out << row.Name;
}

std::string ProjectArg(const Workspace& w)
{
    return w.Project().string();
}

// A ZIP archive with one encrypted member, made by the program itself.
void MakeEncryptedArchive(const Workspace& w)
{
    WriteText(w.Root() / "in" / "a.txt", "some text to pack");
    // The archive comes from the program's own zip create with the password right, so extraction
    // is tested against what the program itself writes.
    const RunResult made = RunParlo({"zip", "create", "--password", "right", (w.Root() / "enc.zip").string(),
                                     (w.Root() / "in").string()},
                                    (w.Root() / "make.txt").string());
    // An ASSERT in a helper only returns from the helper; the test checks HasFatalFailure after
    // Prepare to stop there.
    ASSERT_EQ(made.ExitStatus, 0) << made.Output;
}

const std::vector<MessageCase>& Cases()
{
    // Built once as a function-local static for ValuesIn. In ReadOnlyLocalizationFolder, mode 0555
    // leaves Content/Localization readable but not writable, so the backup archive cannot be
    // created. Its final true makes the row run as nobody when the tests run as root, since root
    // passes permission bits by.
    static const std::vector<MessageCase> cases = {
        {"GatherScriptMissing",
         [](const Workspace& w) { fs::remove(w.Project() / "Config/Localization/Game_Gather.ini"); },
         [](const Workspace& w) { return std::vector<std::string>{"translate", "--project", ProjectArg(w), "--yes"}; },
         3,
         {"No source path specified.", "Config/Localization/Game_Gather.ini was not found"}},
        {"GatherScriptUnreadable",
         [](const Workspace& w)
         {
             fs::remove(w.Project() / "Config/Localization/Game_Gather.ini");
             // A folder in the script's place keeps the name present while making it unreadable as
             // a file.
             fs::create_directories(w.Project() / "Config/Localization/Game_Gather.ini");
         },
         [](const Workspace& w) { return std::vector<std::string>{"translate", "--project", ProjectArg(w), "--yes"}; },
         3,
         {"No source path specified.", "Game_Gather.ini could not be read: it is a folder"}},
        {"GatherScriptWithoutSourcePath",
         [](const Workspace& w)
         { WriteText(w.Project() / "Config/Localization/Game_Gather.ini", "[CommonSettings]\nManifestName=Game.manifest\n"); },
         [](const Workspace& w) { return std::vector<std::string>{"translate", "--project", ProjectArg(w), "--yes"}; },
         3,
         {"No source path specified.", "Game_Gather.ini has no SourcePath in its [CommonSettings] section"}},
        {"NoGameTargets",
         [](const Workspace& w)
         {
             const fs::path editor = w.Project() / "Config/DefaultEditor.ini";
             const std::string text = ReadFile(editor);
             // Removes every GameTargetsSettings line, plain or prefixed with + or -, leaving the
             // project with no Game localization targets.
             WriteText(editor, std::regex_replace(text, std::regex("[-+]?GameTargetsSettings=[^\n]*\n"), ""));
         },
         [](const Workspace& w) { return std::vector<std::string>{"translate", "--project", ProjectArg(w), "--yes"}; },
         3,
         {"please run the [GatherText] command first!", "the project has no Game localization targets",
          "DefaultEditor.ini", "Localization Dashboard"}},
        {"ReadOnlyLocalizationFolder",
         [](const Workspace& w) { fs::permissions(w.Project() / "Content/Localization", fs::perms(0555)); },
         [](const Workspace& w) { return std::vector<std::string>{"translate", "--project", ProjectArg(w), "--yes"}; },
         3,
         {"Content/Localization/parlo_bak.zip.new", "Permission denied"},
         [](const Workspace&) {},
         true},
        {"ZipMissingFile", [](const Workspace&) {},
         [](const Workspace& w) { return std::vector<std::string>{"zip", "list", (w.Root() / "none.zip").string()}; },
         1,
         {"none.zip: no such file"}},
        {"ZipEmptyFile", [](const Workspace& w) { WriteText(w.Root() / "empty.zip", ""); },
         [](const Workspace& w) { return std::vector<std::string>{"zip", "test", (w.Root() / "empty.zip").string()}; },
         1,
         {"empty.zip: the file is empty (0 bytes), not a ZIP archive"}},
        {"ZipNotAnArchive", [](const Workspace& w) { WriteText(w.Root() / "notes.zip", "just some notes\n"); },
         [](const Workspace& w) { return std::vector<std::string>{"zip", "list", (w.Root() / "notes.zip").string()}; },
         1,
         {"notes.zip: not a ZIP archive, or a damaged one"}},
        {"ZipWrongPassword", MakeEncryptedArchive,
         [](const Workspace& w)
         {
             // Only the archive's name and the outcome are required of the message, and After then
             // demands that no output folder was created.
             return std::vector<std::string>{"zip", "extract", "--password", "wrong", "-d", (w.Root() / "out").string(),
                                             (w.Root() / "enc.zip").string()};
         },
         1,
         // One time in 256 a wrong password passes the one-byte check and fails on the data instead.
         {"enc.zip: ", "nothing was extracted"},
         [](const Workspace& w) { EXPECT_FALSE(fs::exists(w.Root() / "out")) << "an empty output folder was left"; }},
        {"ZipNoPassword", MakeEncryptedArchive,
         [](const Workspace& w)
         {
             // Without --password the program must name the option to give, again without creating
             // the output folder.
             return std::vector<std::string>{"zip", "extract", "-d", (w.Root() / "out").string(),
                                             (w.Root() / "enc.zip").string()};
         },
         1,
         {"enc.zip: the archive is encrypted: give its password with --password P"},
         [](const Workspace& w) { EXPECT_FALSE(fs::exists(w.Root() / "out")); }},
        {"CommandletSwitchWithoutDash", [](const Workspace&) {},
         [](const Workspace& w)
         {
             // Each commandlet row passes the real project and spoils a single switch, and the
             // program must print the corrected spelling and exit 2.
             return std::vector<std::string>{"commandlet", (w.Project() / "SampleGame.uproject").string(),
                                             "run=GatherText", "-config=Config/Localization/Game_Gather.ini"};
         },
         2,
         {"'run=GatherText' is a switch without its dash: write -run=GatherText"}},
        {"CommandletSwitchWithTwoDashes", [](const Workspace&) {},
         [](const Workspace& w)
         {
             return std::vector<std::string>{"commandlet", (w.Project() / "SampleGame.uproject").string(),
                                             "-run=GatherText", "--config=Config/Localization/Game_Gather.ini"};
         },
         2,
         {"'--config=Config/Localization/Game_Gather.ini' has two dashes; the commandlet's switches take one: "
          "-config=Config/Localization/Game_Gather.ini"}},
        {"CommandletUnknownSwitch", [](const Workspace&) {},
         [](const Workspace& w)
         {
             // An unknown switch is only warned about: the run still succeeds with status 0.
             return std::vector<std::string>{"commandlet", (w.Project() / "SampleGame.uproject").string(),
                                             "-run=GatherText", "-config=Config/Localization/Game_Gather.ini",
                                             "-unattended", "-fast"};
         },
         0,
         {"unknown switch -fast is ignored"}},
    };
    return cases;
}

class Messages : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P(Messages, NameTheFaultAndWhatToDo)
{
    // Without the sample project there is nothing to copy, so every row is skipped rather than
    // failed.
    if (!fs::exists(fs::path(PARLO_REPO_ROOT) / "Examples/SampleGame/SampleGame.uproject"))
    {
        GTEST_SKIP() << "the sample project is not there";
    }
    const MessageCase& row = GetParam();
    const Workspace w;
    // Opened before Prepare, so a row's own permission change, as in ReadOnlyLocalizationFolder,
    // is not undone.
    w.OpenToEveryone();
    row.Prepare(w);
    // A fatal failure in Prepare, such as the ASSERT in MakeEncryptedArchive, would otherwise run
    // the command against an unprepared workspace.
    if (::testing::Test::HasFatalFailure())
    {
        return;
    }
    // As root the program runs as nobody where permission bits must count; that needs a build folder
    // nobody may reach (a checkout below /root is not).
    const bool bAsNobody = row.bNeedsPermissionBits && ::geteuid() == 0;
    // A --help run as nobody probes whether that user can reach the built program at all. If not,
    // the row is skipped rather than failed.
    if (bAsNobody && RunParloWithoutRoot({"--help"}, (w.Root() / "probe.txt").string()).ExitStatus != 0)
    {
        GTEST_SKIP() << "running as root, and the user nobody cannot run the built program";
    }
    // Every other row, and every row when not running as root, runs as the current user.
    const RunResult run = bAsNobody ? RunParloWithoutRoot(row.Args(w), (w.Root() / "output.txt").string())
                                    : RunParlo(row.Args(w), (w.Root() / "output.txt").string());
    // The output is attached, so a wrong status shows what the program said.
    EXPECT_EQ(run.ExitStatus, row.ExitStatus) << run.Output;
    for (const std::string& text : row.Says)
    {
        // Each expected text is checked on its own, so one run reports every missing message at
        // once.
        EXPECT_THAT(run.Output, HasSubstr(text));
    }
    row.After(w);
}

// The row names become the test names, so they must stay unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(FirstTenMinutes, Messages, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MessageCase>& test) { return test.param.Name; });

} // namespace
} // namespace parlo::testing

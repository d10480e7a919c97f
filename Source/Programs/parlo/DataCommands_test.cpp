// The settings and manifest-keys commands, run as a user runs them: the built parlo program on a
// temporary project; and every command that only reads, on copies of real projects, leaving them
// exactly as they were.

#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using parlo::testing::TempDir;
using parlo::testing::TempProject;

// ExitCode stays -1 if the program could not be started or did not exit normally.
struct CommandResult
{
    int ExitCode = -1;
    std::string Output; // standard output and standard error together
};

// Wraps a word in single quotes for the shell and turns each quote inside it into '\'' so the word
// stays a single argument; it's becomes 'it'\''s'.
std::string Quote(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word)
    {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs parlo with `args`; `environment` and `input` go in front of it ("VAR=x", "printf 'k\n' |").
CommandResult RunParlo(const std::vector<std::string>& args,
                       const std::string& environment = "env -u PARLO_API_KEY", const std::string& input = "")
{
    // The input pipe and the environment go before the binary, and by default PARLO_API_KEY is
    // removed so a key in the caller's environment cannot change what the settings tests see.
    std::string command = input + " " + environment + " " + Quote(PARLO_BINARY_DIR "/bin/parlo");
    for (const std::string& arg : args)
    {
        command += " " + Quote(arg);
    }
    // Standard error is merged into the captured output, so messages from either stream can be
    // checked.
    command += " 2>&1";
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return result;
    }
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    {
        result.Output.append(buffer, read);
    }
    const int status = pclose(pipe);
    // A normal exit yields its status; death by a signal yields -1.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Where the settings command stores user settings, under the platform's config folder.
std::string SettingsRelativePath()
{
    return std::string("Saved/Config/") + parlo::Paths::PlatformConfigName() + "/Engine.ini";
}

TEST(SettingsCommandTest, ListShowsThePageWithDefaultsDescriptionsAndChoices)
{
    TempProject project;
    const CommandResult listed = RunParlo({"settings", "--project", project.Path()});
    ASSERT_EQ(listed.ExitCode, 0) << listed.Output;
    for (const char* expected :
         {"Translate Setting", "Host = https://api.parlo.example", "API_KEY = (not set)",
          "TranslatorProvider = Auto", "choices: Auto Microsoft Google DeepL AWS", "Set translator",
          "TranslateAll = False", "Ignore existing translations and translate all again.",
          "Auto_GatherText = True", "Auto_CompileText = True", "Auto_GenerateWordCountReport = True",
          "AutoCheckUpdate = True", "CheckTranslations = True", "UploadPasswordPrefix = parlo.upload.v1.key",
          "type: bool", "BackupsToKeep = 20  (default)", "type: int32"})
    {
        EXPECT_NE(listed.Output.find(expected), std::string::npos) << expected << " missing from\n"
                                                                   << listed.Output;
    }
    // The properties come in declaration order.
    EXPECT_LT(listed.Output.find("Host ="), listed.Output.find("API_KEY ="));
    EXPECT_LT(listed.Output.find("AutoCheckUpdate ="), listed.Output.find("UploadPasswordPrefix ="));
}

TEST(SettingsCommandTest, SetStoresTheValueTheEditorWouldAndGetReadsItBack)
{
    TempProject project;
    const std::string uproject = project.File("SampleGame.uproject");
    // The setting name and the value are given in lower case; the stored and printed forms use the
    // declared spelling, TranslatorProvider and DeepL.
    CommandResult set = RunParlo({"settings", "set", "translatorprovider", "deepl", "--project", uproject});
    ASSERT_EQ(set.ExitCode, 0) << set.Output;
    EXPECT_NE(set.Output.find("TranslatorProvider = DeepL"), std::string::npos) << set.Output;
    EXPECT_NE(project.Read(SettingsRelativePath()).find("TranslatorProvider=DeepL"), std::string::npos);

    const CommandResult get = RunParlo({"settings", "get", "TranslatorProvider", "--project", uproject});
    EXPECT_EQ(get.ExitCode, 0);
    EXPECT_EQ(get.Output, "DeepL\n");
}

TEST(SettingsCommandTest, TheKeyIsStoredPrivatelyAndNeverPrinted)
{
    TempProject project;
    const std::string key = "sk-live-0123456789";
    std::vector<CommandResult> results;
    results.push_back(RunParlo({"settings", "set", "API_KEY", key, "--project", project.Path()}));
    results.push_back(RunParlo({"settings", "get", "api_key", "--project", project.Path()}));
    results.push_back(RunParlo({"settings", "list", "--project", project.Path()}));
    for (const CommandResult& result : results)
    {
        EXPECT_EQ(result.ExitCode, 0) << result.Output;
        EXPECT_EQ(result.Output.find(key), std::string::npos) << result.Output;
        // Every way of showing the key shows it masked as asterisks.
        EXPECT_NE(result.Output.find("********"), std::string::npos) << result.Output;
    }
    const std::string file = project.File(SettingsRelativePath());
    EXPECT_NE(project.Read(SettingsRelativePath()).find("API_KEY=" + key), std::string::npos);
    struct stat info
    {
    };
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The settings file holding the key must be readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // From standard input, so that the key stays out of the command line.
    const CommandResult piped = RunParlo({"settings", "set", "API_KEY", "-", "--project", project.Path()},
                                         "env -u PARLO_API_KEY", "printf 'from-stdin\\r\\n' |");
    EXPECT_EQ(piped.ExitCode, 0) << piped.Output;
    EXPECT_EQ(piped.Output.find("from-stdin"), std::string::npos) << piped.Output;
    // A value of "-" is read from standard input; the trailing carriage return is dropped, so the
    // line stored ends with just "\n".
    EXPECT_NE(project.Read(SettingsRelativePath()).find("API_KEY=from-stdin\n"), std::string::npos);

    const CommandResult overridden =
        RunParlo({"settings", "get", "API_KEY", "--project", project.Path()}, "env PARLO_API_KEY=env-key");
    // A key in PARLO_API_KEY takes precedence over the file; it is still masked, and its source is
    // named.
    EXPECT_EQ(overridden.Output, "******** (from PARLO_API_KEY)\n");
    const CommandResult listed =
        RunParlo({"settings", "list", "--project", project.Path()}, "env PARLO_API_KEY=env-key");
    EXPECT_NE(listed.Output.find("API_KEY = ********  (environment: PARLO_API_KEY)"), std::string::npos)
        << listed.Output;
    EXPECT_EQ(listed.Output.find("env-key"), std::string::npos) << listed.Output;
}

struct RefusedCase
{
    std::vector<std::string> args;
    int exitCode;
    const char* message;
};

TEST(SettingsCommandTest, BadInputGetsAClearMessageAndAnExitCode)
{
    TempProject project;
    // Bad values and unknown settings give exit status 1; a wrong number of arguments, an unknown
    // action or an unknown option gives 2.
    const RefusedCase cases[] = {
        {{"settings", "set", "Host", "https://x.example/"}, 1, "must not end with '/'"},
        {{"settings", "set", "TranslateAll", "sometimes"}, 1, "True or False"},
        {{"settings", "set", "TranslatorProvider", "Yandex"}, 1, "Auto Microsoft Google DeepL AWS"},
        {{"settings", "get", "Colour"}, 1, "no setting named 'Colour'"},
        {{"settings", "set", "Host"}, 2, "wrong number of arguments"},
        {{"settings", "remove", "Host"}, 2, "unknown action"},
        {{"settings", "--verbose"}, 2, "unknown option"},
    };
    for (const RefusedCase& c : cases)
    {
        std::vector<std::string> args = c.args;
        args.push_back("--project");
        args.push_back(project.Path());
        const CommandResult result = RunParlo(args);
        EXPECT_EQ(result.ExitCode, c.exitCode) << result.Output;
        EXPECT_NE(result.Output.find(c.message), std::string::npos) << result.Output;
    }
    // A folder inside a project, here its Config folder, is not taken as the project.
    const CommandResult noProject = RunParlo({"settings", "--project", project.File("Config")});
    EXPECT_EQ(noProject.ExitCode, 2) << noProject.Output;

    const CommandResult help = RunParlo({"settings", "--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Output.find("usage: parlo settings"), std::string::npos);
}

TEST(ManifestKeysCommandTest, PrintsTheKeysOneALineInDocumentOrder)
{
    TempProject project;
    // Written as UTF-16LE with a BOM and CRLF line ends; the second entry has two keys, and both
    // must come out in order.
    const std::string manifest =
        "{\r\n\t\"FormatVersion\": 1,\r\n\t\"Children\": [\r\n"
        "\t\t{ \"Source\": { \"Text\": \"Back\" }, \"Keys\": [ { \"Key\": \"BackButton\" } ] },\r\n"
        "\t\t{ \"Source\": { \"Text\": \"Quit\" }, \"Keys\": [ { \"Key\": \"Quit1\" }, "
        "{ \"Key\": \"Quit2\" } ] }\r\n\t]\r\n}";
    project.WriteBytes("Content/Localization/Game/Game.manifest", parlo::EncodeUtf16LeWithBom(manifest));

    const CommandResult listed = RunParlo({"manifest-keys", "--project", project.Path()});
    EXPECT_EQ(listed.ExitCode, 0);
    EXPECT_EQ(listed.Output, "BackButton\nQuit1\nQuit2\n");
}

TEST(ManifestKeysCommandTest, AProjectWithoutManifestIsReported)
{
    TempProject project;
    const CommandResult listed = RunParlo({"manifest-keys", "--project", project.Path()});
    EXPECT_EQ(listed.ExitCode, 1);
    EXPECT_NE(listed.Output.find("no manifest"), std::string::npos) << listed.Output;
    EXPECT_EQ(RunParlo({"manifest-keys", "extra", "--project", project.Path()}).ExitCode, 2);

    // A manifest whose texts all sit in namespaces lists nothing, and says why.
    project.Write("Content/Localization/Game/Game.manifest",
                  R"({"Subnamespaces":[{"Namespace":"UI","Children":[{"Keys":[{"Key":"Deep"}]}]}]})");
    // Keys that sit only under Subnamespaces are not listed; this still exits with 0, along with a
    // note saying why.
    const CommandResult empty = RunParlo({"manifest-keys", "--project", project.Path()});
    EXPECT_EQ(empty.ExitCode, 0);
    EXPECT_NE(empty.Output.find("keys inside namespaces are not listed"), std::string::npos) << empty.Output;
    EXPECT_EQ(empty.Output.find("Deep"), std::string::npos) << empty.Output;
}

// ---- Commands that only read ----

// One entry of a folder tree as the file system keeps it: its type, mode, modification time (to the
// nanosecond) and size, and the bytes of a file or the target of a link.
struct TreeEntry
{
    std::string Stat;
    std::string Bytes;
    // Two entries are equal only if both the metadata line and the bytes match.
    bool operator==(const TreeEntry&) const = default;
};

using Tree = std::map<std::string, TreeEntry>; // by path below the root; "." is the root itself

TreeEntry Describe(const fs::path& path)
{
    struct stat info
    {
    };
    TreeEntry entry;
    // lstat describes a link itself rather than its target, so a changed link target shows as
    // changed bytes.
    if (::lstat(path.c_str(), &info) != 0)
    {
        // An entry that cannot be read still gets a Stat, so the comparison flags it if that
        // changes.
        entry.Stat = "cannot be read";
        return entry;
    }
    char text[128];
    // st_mode is printed in octal with its type bits, and the modification time to the nanosecond;
    // for example "mode 100644, modified 1.000000000, 12 bytes".
    std::snprintf(text, sizeof text, "mode %o, modified %lld.%09ld, %lld bytes",
                  static_cast<unsigned>(info.st_mode), static_cast<long long>(info.st_mtim.tv_sec),
                  info.st_mtim.tv_nsec, static_cast<long long>(info.st_size));
    entry.Stat = text;
    if (S_ISREG(info.st_mode))
    {
        std::ifstream in(path, std::ios::binary);
        entry.Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    else if (S_ISLNK(info.st_mode))
    {
        entry.Bytes = fs::read_symlink(path).string();
    }
    return entry;
}

Tree Snapshot(const fs::path& root)
{
    // The root is recorded under "." so that changes to the folder itself, such as its
    // modification time, are also caught.
    Tree tree{{".", Describe(root)}};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        // generic_string gives '/' separators, so keys look the same on every platform.
        tree[fs::relative(entry.path(), root).generic_string()] = Describe(entry.path());
    }
    return tree;
}

// What differs between two snapshots, a line per path ("" when nothing does).
std::string Differences(const Tree& before, const Tree& after)
{
    // Paths are reported as removed, changed or added; a change whose bytes are equal shows only
    // the two Stat strings, while differing contents also append ", other bytes".
    std::string lines;
    for (const auto& [path, entry] : before)
    {
        const auto now = after.find(path);
        if (now == after.end())
        {
            lines += "removed: " + path + "\n";
        }
        else if (!(now->second == entry))
        {
            lines += "changed: " + path + ": " + entry.Stat + " -> " + now->second.Stat +
                     (now->second.Bytes == entry.Bytes ? "" : ", other bytes") + "\n";
        }
    }
    for (const auto& [path, entry] : after)
    {
        // Paths present only in the later snapshot are listed as added, with their Stat.
        if (before.count(path) == 0)
        {
            lines += "added: " + path + " (" + entry.Stat + ")\n";
        }
    }
    return lines;
}

struct ReadOnlyProject
{
    const char* name;
    // A function rather than a path, so that a missing project is found in SetUp and the test is
    // skipped instead of failing.
    std::string (*source)(); // the project to copy, or "" when it is not there
};

// Names the project in the test's name.
void PrintTo(const ReadOnlyProject& project, std::ostream* out)
{
    *out << project.name;
}

std::string SampleGame()
{
    const fs::path sample = fs::path(PARLO_REPO_ROOT) / "Examples" / "SampleGame";
    return fs::exists(sample / "SampleGame.uproject") ? sample.string() : std::string();
}

std::string LostConnectionFixture()
{
    const std::string fixtures = parlo::testing::FixturesDir();
    const fs::path project = fs::path(fixtures) / "ue426-lostconnection";
    // An empty fixtures folder, or one without this project, counts as not there.
    return !fixtures.empty() && fs::exists(project / "LostConnection.uproject") ? project.string()
                                                                                : std::string();
}

class ReadOnlyCommands : public ::testing::TestWithParam<ReadOnlyProject>
{
protected:
    void SetUp() override
    {
        const std::string source = GetParam().source();
        if (source.empty())
        {
            // A missing source project skips the test instead of failing it.
            GTEST_SKIP() << GetParam().name << " is not there";
        }
        fs::copy(source, project_, fs::copy_options::recursive);
        // Fixtures may come without write bits; the copy must take the settings file and be removable.
        for (const fs::path& entry : Entries())
        {
            if (fs::is_directory(entry))
            {
                // The owner gets write permission on every folder, so the settings file can be
                // created and the temporary folder removed.
                fs::permissions(entry, fs::perms::owner_write, fs::perm_options::add);
            }
        }
        // The user's own settings, with the key and values the settings commands warn about: reading
        // them must not rewrite or "repair" the file.
        const fs::path userConfig = project_ / SettingsRelativePath();
        fs::create_directories(userConfig.parent_path());
        // These values include an invalid Host, key, TranslateAll and TranslatorProvider, so the
        // read-only commands meet the values they warn about.
        std::ofstream(userConfig)
            << "[/Script/parlo.parloSetting]\nHost=http://127.0.0.1:1/\nAPI_KEY=pk-user-key\n"
               "TranslateAll=Maybe\nTranslatorProvider=Foo\n";
        // Mode 0600, the same as the settings command itself writes.
        fs::permissions(userConfig, fs::perms::owner_read | fs::perms::owner_write);
        // Every time far in the past, so that any write shows as a new time, however quickly it follows.
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 10);
        for (const fs::path& entry : Entries())
        {
            // The root folder is included, since Entries() starts with it.
            fs::last_write_time(entry, past);
        }
    }

    // The project folder and everything below it.
    std::vector<fs::path> Entries() const
    {
        std::vector<fs::path> entries = {project_};
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(project_))
        {
            entries.push_back(entry.path());
        }
        return entries;
    }

    TempDir dir_;
    // Initialized from dir_, which works because dir_ is declared first and is therefore
    // constructed first.
    fs::path project_ = fs::path(dir_.Path()) / "Project";
};

TEST_P(ReadOnlyCommands, LeaveTheProjectExactlyAsItWas)
{
    struct Call
    {
        std::vector<std::string> args;
        int exitCode;
    };
    // Calls that fail still count: they must fail with their expected status and leave the project
    // untouched.
    const Call calls[] = {
        {{"menus"}, 0},
        {{"menus", "--help"}, 0},
        {{"settings"}, 0},
        {{"settings", "list"}, 0},
        {{"settings", "get", "Host"}, 0},
        {{"settings", "get", "API_KEY"}, 0},
        {{"settings", "get", "Colour"}, 1},
        {{"settings", "set", "Host"}, 2},
        {{"settings", "--help"}, 0},
        {{"manifest-keys"}, 0},
        {{"translate", "--help"}, 0},
        {{"translate", "--frobnicate"}, 2},
        {{"restore", "--list"}, 0},
        {{"restore", "--help"}, 0},
        {{"restore"}, 2},
    };
    for (const Call& call : calls)
    {
        std::vector<std::string> args = call.args;
        args.push_back("--project");
        args.push_back(project_.string());
        SCOPED_TRACE(::testing::PrintToString(args));
        // A fresh snapshot before each call, so a difference is tied to the call that made it.
        const Tree before = Snapshot(project_);
        const CommandResult result = RunParlo(args);
        EXPECT_EQ(result.ExitCode, call.exitCode) << result.Output;
        EXPECT_EQ(Differences(before, Snapshot(project_)), "");
    }
    // The listing did run: menus found the button and its icon.
    const CommandResult menus = RunParlo({"menus", "--project", project_.string()});
    EXPECT_NE(menus.Output.find("toolbar button: LevelEditor.LevelEditorToolBar > Settings"),
              std::string::npos)
        << menus.Output;
    EXPECT_EQ(menus.Output.find("file missing"), std::string::npos) << menus.Output;
}

// The third argument names each instance after its project, so "SampleGame" and "LostConnection"
// appear in the test names.
INSTANTIATE_TEST_SUITE_P(Projects, ReadOnlyCommands,
                         ::testing::Values(ReadOnlyProject{"SampleGame", SampleGame},
                                           ReadOnlyProject{"LostConnection", LostConnectionFixture}),
                         [](const ::testing::TestParamInfo<ReadOnlyProject>& project)
                         { return project.param.name; });

} // namespace

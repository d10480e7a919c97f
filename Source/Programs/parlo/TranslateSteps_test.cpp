// parlo translate and the localization steps around the service: the engine folder it is given, a
// commandlet that fails, a step that needs the engine, read-only files, and a run interrupted by a
// signal. Run as a user runs it, on a copy of the sample project, with a stand-in editor (a shell
// script in an engine folder made by the test) where an editor is needed, and the real stand-in
// service where a translation is needed.

#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Testing/TempDir.h"
#include "Programs/parlo/Testing/ProgramRuns.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace parlo::testing
{
namespace
{

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Whether the process is gone: no such process, or one that has ended and waits to be reaped.
bool IsGone(pid_t pid)
{
    if (::kill(pid, 0) != 0)
    {
        return errno == ESRCH;
    }
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Waits (up to a minute) for a file to appear.
bool WaitForFile(const fs::path& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(path))
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A port on 127.0.0.1 that takes connections and never answers: requests to it wait for good.
class SilentServer
{
public:
    SilentServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

class TranslateSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!CopySampleProject(project_))
        {
            GTEST_SKIP() << "the sample project is not there";
        }
        Settings("AutoCheckUpdate=False\nAuto_GatherText=False\nAuto_CompileText=False\n"
                 "Auto_GenerateWordCountReport=False\n");
    }

    // The plugin's settings: these lines after the fixed ones.
    void Settings(const std::string& lines)
    {
        WriteText(project_ / "Saved" / "Config" / Paths::PlatformConfigName() / "Engine.ini",
                  "[/Script/parlo.parloSetting]\nHost=http://127.0.0.1:1\nTranslatorProvider=Auto\n"
                  "TranslateAll=False\n" +
                      lines);
    }

    // An engine installation whose editor is a shell script: it appends its arguments to calls.txt
    // (one per line, then a line "--") and runs `body`, which sees them as "$@".
    fs::path MakeEngine(const std::string& body)
    {
        const fs::path root = fs::path(dir_.Path()) / "UE_4.26";
        const fs::path editor = root / "Engine" / "Binaries" / "Linux" / "UE4Editor";
        WriteText(editor, "#!/bin/sh\nprintf '%s\\n' \"$@\" -- >> '" + (root / "calls.txt").string() + "'\n" +
                              body + "\n");
        fs::permissions(editor, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        return root;
    }

    // Every file of the project outside Saved/ with its content.
    std::map<std::string, std::string> ProjectFiles() const
    {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(project_))
        {
            const std::string relative = fs::relative(entry.path(), project_).generic_string();
            if (entry.is_regular_file() && relative.rfind("Saved/", 0) != 0)
            {
                files[relative] = ReadFile(entry.path());
            }
        }
        return files;
    }

    std::vector<std::string> Args(const std::string& host, const std::vector<std::string>& more = {}) const
    {
        std::vector<std::string> args = {"translate", "--project", project_.string(), "--host", host, "--no"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    RunResult Translate(const std::string& host, const std::vector<std::string>& more = {})
    {
        return RunParlo(Args(host, more), dir_.File("output.txt"));
    }

    fs::path Localization(const std::string& relative) const
    {
        return project_ / "Content" / "Localization" / relative;
    }

    TempDir dir_;
    fs::path project_ = fs::path(dir_.Path()) / "SampleGame";
};

TEST_F(TranslateSteps, AnEngineFolderWithoutAnEditorIsAUsageErrorThatTouchesNothing)
{
    const std::map<std::string, std::string> before = ProjectFiles();
    const fs::path notAnEngine = fs::path(dir_.Path()) / "NotAnEngine";
    fs::create_directories(notAnEngine / "Engine" / "Binaries");

    const RunResult result = Translate("http://127.0.0.1:1", {"--engine", notAnEngine.string()});

    EXPECT_EQ(result.ExitStatus, 2) << result.Output;
    EXPECT_THAT(result.Output, HasSubstr("--engine " + notAnEngine.string() + ": no Unreal Editor found there"));
    EXPECT_THAT(result.Output, HasSubstr((notAnEngine / "Binaries/Linux/UE4Editor").string()));
    EXPECT_THAT(result.Output, HasSubstr((notAnEngine / "Engine/Binaries/Linux/UE4Editor").string()));
    EXPECT_EQ(ProjectFiles(), before);
    EXPECT_FALSE(fs::exists(project_ / "Saved" / "Logs")) << "nothing is written before the check";
}

TEST_F(TranslateSteps, AnInstallationFolderIsTheSameEngineAsItsEngineFolder)
{
    // The engine's own targets live in its BaseEditor.ini; the Game target depends on one of them.
    const fs::path engine = MakeEngine("exit 0");
    WriteText(engine / "Engine" / "Config" / "BaseEditor.ini",
              "[/Script/Localization.LocalizationSettings]\n"
              "+EngineTargetsSettings=(Name=\"Engine\",Guid=33482D004789784C9DA695A682ACCA1B,"
              "NativeCultureIndex=0,SupportedCulturesStatistics=((CultureName=\"en\")))\n");
    std::string editorConfig = ReadFile(project_ / "Config" / "DefaultEditor.ini");
    const std::string plusLine = "+GameTargetsSettings=(Name=\"Game\",Guid=5B1F7C2D4A6E4F3B9D8C7E6F5A4B3C2D,"
                                 "TargetDependencies=,";
    ASSERT_NE(editorConfig.find(plusLine), std::string::npos);
    editorConfig.replace(editorConfig.find(plusLine), plusLine.size(),
                         "+GameTargetsSettings=(Name=\"Game\",Guid=5B1F7C2D4A6E4F3B9D8C7E6F5A4B3C2D,"
                         "TargetDependencies=(33482D004789784C9DA695A682ACCA1B),");
    WriteText(project_ / "Config" / "DefaultEditor.ini", editorConfig);
    Settings("AutoCheckUpdate=False\nAuto_GatherText=True\nAuto_CompileText=False\n"
             "Auto_GenerateWordCountReport=False\n");

    for (const fs::path& given : {engine, engine / "Engine"})
    {
        fs::remove(engine / "calls.txt");
        const RunResult result = Translate("http://127.0.0.1:1", {"--engine", given.string()});
        // The run ends at the upload (nothing listens); the gather step ran the engine's editor.
        EXPECT_EQ(result.ExitStatus, 5) << result.Output;
        EXPECT_THAT(ReadFile(engine / "calls.txt"), HasSubstr("-run=GatherText")) << given;
        // The engine's manifest, named from the project's folder, below the engine's Engine folder.
        const std::string expected =
            "ManifestDependencies=" +
            (engine / "Engine/Content/Localization/Engine/Engine.manifest").lexically_relative(project_).string();
        EXPECT_THAT(ReadFile(project_ / "Config" / "Localization" / "Game_Gather.ini"), HasSubstr(expected))
            << given;
    }
}

TEST_F(TranslateSteps, AFailedStepIsAWarningAndTheRunCompletesWithStatusEight)
{
    const fs::path engine = MakeEngine("case \"$*\" in *_Compile.ini*)\n"
                                       "  echo 'LogCompile: Error: the archive de/Game.archive is broken'\n"
                                       "  echo 'LogCompile: compiling went wrong here'\n"
                                       "  exit 3;;\n"
                                       "esac\nexit 0");
    Settings("AutoCheckUpdate=False\nAuto_GatherText=False\nAuto_CompileText=True\n"
             "Auto_GenerateWordCountReport=True\n");
    ServiceProcess service({"--no-apertium"}, dir_.File("service-log.txt"));
    ASSERT_FALSE(service.Url().empty()) << service.Log();

    const RunResult result = Translate(service.Url(), {"--engine", engine.string()});

    EXPECT_EQ(result.ExitStatus, 8) << result.Output;
    EXPECT_THAT(result.Output, HasSubstr("CompileText of target Game failed: the commandlet returned 3"));
    EXPECT_THAT(result.Output, HasSubstr("completed, but a localization step failed (exit status 8)"));
    // Its error line is a warning on the output; its other output goes to the log only.
    EXPECT_THAT(result.Output, HasSubstr("the archive de/Game.archive is broken"));
    EXPECT_THAT(result.Output, Not(HasSubstr("compiling went wrong here")));
    const std::string log = ReadFile(project_ / "Saved" / "Logs" / "parlo.log");
    EXPECT_THAT(log, HasSubstr("compiling went wrong here"));
    // The report step after it still ran.
    EXPECT_THAT(ReadFile(engine / "calls.txt"), HasSubstr("Game_GenerateReports.ini"));

    // With --verbose the commandlet's output is on the terminal too.
    const RunResult verbose = Translate(service.Url(), {"--engine", engine.string(), "--verbose"});
    EXPECT_EQ(verbose.ExitStatus, 8) << verbose.Output;
    EXPECT_THAT(verbose.Output, HasSubstr("compiling went wrong here"));
}

TEST_F(TranslateSteps, AGatherStepThatNeedsTheEngineIsAWarningWithTheHint)
{
    std::string editorConfig = ReadFile(project_ / "Config" / "DefaultEditor.ini");
    const size_t plus = editorConfig.find("+GameTargetsSettings=");
    const size_t packages = editorConfig.find("GatherFromPackages=(IsEnabled=False", plus);
    ASSERT_NE(packages, std::string::npos);
    editorConfig.replace(packages, std::string("GatherFromPackages=(IsEnabled=False").size(),
                         "GatherFromPackages=(IsEnabled=True");
    WriteText(project_ / "Config" / "DefaultEditor.ini", editorConfig);
    Settings("AutoCheckUpdate=False\nAuto_GatherText=True\nAuto_CompileText=False\n"
             "Auto_GenerateWordCountReport=False\n");
    ServiceProcess service({"--no-apertium"}, dir_.File("service-log.txt"));
    ASSERT_FALSE(service.Url().empty()) << service.Log();

    const RunResult result = Translate(service.Url());

    EXPECT_EQ(result.ExitStatus, 0) << result.Output;
    EXPECT_THAT(result.Output, HasSubstr("GatherTextFromAssets needs the engine and was skipped"));
    EXPECT_THAT(result.Output, HasSubstr("--engine"));
}

TEST_F(TranslateSteps, AReadOnlyArchiveIsNotReplacedAndIsNamed)
{
    ServiceProcess service({"--no-apertium"}, dir_.File("service-log.txt"));
    ASSERT_FALSE(service.Url().empty()) << service.Log();
    const fs::path locked = Localization("Game/de/Game.archive");
    const std::string lockedBefore = ReadFile(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const RunResult result = Translate(service.Url());

    EXPECT_EQ(result.ExitStatus, 7) << result.Output;
    EXPECT_THAT(result.Output, HasSubstr("Game/de/Game.archive (the file is read-only"));
    EXPECT_EQ(ReadFile(locked), lockedBefore);
    EXPECT_EQ(fs::status(locked).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The other cultures were translated.
    EXPECT_NE(ReadFile(Localization("Game/fr/Game.archive")),
              ReadFile(fs::path(PARLO_REPO_ROOT) / "Examples/SampleGame/Content/Localization/Game/fr/Game.archive"));
}

TEST_F(TranslateSteps, TranslateAllAsksBeforeReplacingExistingTranslations)
{
    WriteText(project_ / "Saved" / "Config" / Paths::PlatformConfigName() / "Engine.ini",
              "[/Script/parlo.parloSetting]\nHost=http://127.0.0.1:1\nTranslateAll=True\nAutoCheckUpdate=False\n"
              "Auto_GatherText=False\nAuto_CompileText=False\nAuto_GenerateWordCountReport=False\n");
    const std::map<std::string, std::string> before = ProjectFiles();

    // No terminal and --no (as no terminal and no answer): refused before anything is packed or sent.
    const RunResult refused = Translate("http://127.0.0.1:1");
    EXPECT_EQ(refused.ExitStatus, 2) << refused.Output;
    // The sample's archives hold translations in four cultures, named in the target's order.
    EXPECT_THAT(refused.Output, HasSubstr("TranslateAll is on: the service may replace 24 existing translations "
                                          "(Game/es 7, Game/fr 7, Game/de 6, Game/ja 4)"));
    EXPECT_THAT(refused.Output, HasSubstr("pass --yes"));
    EXPECT_EQ(ProjectFiles(), before);

    // --yes answers: the run goes on to the upload (nothing listens there).
    std::vector<std::string> args = Args("http://127.0.0.1:1");
    args.erase(std::find(args.begin(), args.end(), "--no"));
    args.push_back("--yes");
    const RunResult confirmed = RunParlo(args, dir_.File("output.txt"));
    EXPECT_EQ(confirmed.ExitStatus, 5) << confirmed.Output;
}

TEST_F(TranslateSteps, ADryRunCountsWhatWouldBeSentAndChangesNothing)
{
    // Every path below the project with its bytes and modification time, Saved/ included.
    const auto tree = [this]
    {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(project_))
        {
            files[fs::relative(entry.path(), project_).generic_string()] =
                (entry.is_regular_file() ? ReadFile(entry.path()) : std::string("<folder>")) + "@" +
                std::to_string(entry.last_write_time().time_since_epoch().count());
        }
        return files;
    };
    const std::map<std::string, std::string> before = tree();

    const RunResult result = Translate("http://127.0.0.1:1", {"--dry-run"});

    EXPECT_EQ(result.ExitStatus, 0) << result.Output;
    EXPECT_THAT(result.Output, HasSubstr("TranslateAll is off"));
    // The sample's Spanish archive: 61 entries, 7 of them translated.
    EXPECT_THAT(result.Output, ::testing::ContainsRegex("Game +es +61 +54 +217 +1609\n"));
    EXPECT_THAT(result.Output, ::testing::ContainsRegex("Game +en \\(native\\) +61 +0 +0 +0\n"));
    EXPECT_THAT(result.Output, HasSubstr("In all: 281 entries to translate, 1085 words, 8015 characters; the upload "
                                         "would be "));
    EXPECT_EQ(tree(), before);
}

// A second run, with every step on and no engine, changes nothing but the backup and the word-count
// report (a row per run) outside Saved/: the same translations, scripts and compiled files are not
// rewritten, and no work file stays in the content folder. On the sample and on a real project.
TEST_F(TranslateSteps, ASecondRunChangesOnlyTheBackupAndTheReport)
{
    ServiceProcess service({"--no-apertium"}, dir_.File("service-log.txt"));
    ASSERT_FALSE(service.Url().empty()) << service.Log();
    const fs::path fixture = fs::path(PARLO_REPO_ROOT) / ".." / "shared" / "fixtures" / "ue426-lostconnection";
    std::vector<fs::path> projects = {project_};
    if (fs::exists(fixture))
    {
        // Copied as a user's checkout is: writable.
        const fs::path copy = fs::path(dir_.Path()) / "LostConnection";
        fs::copy(fixture, copy, fs::copy_options::recursive);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(copy))
        {
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
        }
        projects.push_back(copy);
    }
    const auto tree = [](const fs::path& root)
    {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        {
            const std::string relative = fs::relative(entry.path(), root).generic_string();
            if (entry.is_regular_file() && relative.rfind("Saved/", 0) != 0)
            {
                files[relative] = ReadFile(entry.path()) + "@" +
                                  std::to_string(entry.last_write_time().time_since_epoch().count());
            }
        }
        return files;
    };
    for (const fs::path& project : projects)
    {
        WriteText(project / "Saved" / "Config" / Paths::PlatformConfigName() / "Engine.ini",
                  "[/Script/parlo.parloSetting]\nHost=" + service.Url() +
                      "\nTranslatorProvider=Auto\nTranslateAll=False\nAutoCheckUpdate=False\nAuto_GatherText=True\n"
                      "Auto_CompileText=True\nAuto_GenerateWordCountReport=True\n");
        const std::vector<std::string> args = {"translate", "--project", project.string(), "--no"};
        const RunResult first = RunParlo(args, dir_.File("output.txt"));
        ASSERT_EQ(first.ExitStatus, 0) << project << first.Output;
        const std::map<std::string, std::string> before = tree(project);
        EXPECT_EQ(before.count("Content/Localization/parlo_tmp_processed.bin"), 0u) << project;

        const RunResult second = RunParlo(args, dir_.File("output.txt"));
        ASSERT_EQ(second.ExitStatus, 0) << project << second.Output;
        const std::map<std::string, std::string> after = tree(project);
        std::set<std::string> changed;
        for (const auto& [path, content] : after)
        {
            const auto old = before.find(path);
            if (old == before.end() || old->second != content)
            {
                changed.insert(path);
            }
        }
        for (const auto& [path, content] : before)
        {
            if (after.count(path) == 0)
            {
                changed.insert(path + " (removed)");
            }
        }
        EXPECT_EQ(changed, (std::set<std::string>{"Content/Localization/Game/Game.csv",
                                                  "Content/Localization/parlo_bak.zip"}))
            << project;
    }
}

TEST_F(TranslateSteps, ARunLeavesItsReportAndPrintsItWithJson)
{
    ServiceProcess service({"--no-apertium"}, dir_.File("service-log.txt"));
    ASSERT_FALSE(service.Url().empty()) << service.Log();

    const RunResult result = Translate(service.Url(), {"--json"});

    ASSERT_EQ(result.ExitStatus, 0) << result.Output;
    // Standard output holds the JSON document alone; the messages went to standard error, which
    // the output file also holds, so the document is taken from its first "{" line on.
    const size_t start = result.Output.find("\n{\n");
    ASSERT_NE(start, std::string::npos) << result.Output;
    const std::string text = result.Output.substr(start + 1, result.Output.find("\n}\n", start) - start + 2);
    const nlohmann::json report = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(report.is_object()) << text;
    EXPECT_EQ(report["ExitStatus"], 0);
    EXPECT_EQ(report["Outcome"], "completed");
    EXPECT_EQ(report["Host"], service.Url());

    // The Spanish archive held 61 entries, 7 translated: 54 sent, 54 new, 7 returned as they were.
    const auto culture = [&report](const char* key, const std::string& name)
    {
        for (const nlohmann::json& row : report[key])
        {
            if (row["Culture"] == name)
            {
                return row;
            }
        }
        return nlohmann::json();
    };
    EXPECT_EQ(culture("Sent", "es")["Entries"], 54);
    EXPECT_EQ(culture("Sent", "es")["Characters"], 1609);
    EXPECT_EQ(culture("Cultures", "es")["New"], 54);
    EXPECT_EQ(culture("Cultures", "es")["Unchanged"], 7);
    size_t spanishRows = 0;
    for (const nlohmann::json& entry : report["Entries"])
    {
        spanishRows += entry["Culture"] == "es" && entry["Status"] == "new" && entry["Before"] == "" ? 1 : 0;
    }
    EXPECT_EQ(spanishRows, 54u);
    std::set<std::string> steps;
    for (const nlohmann::json& step : report["Steps"])
    {
        steps.insert(step["Name"].get<std::string>());
    }
    EXPECT_EQ(steps, (std::set<std::string>{"Pack", "Upload", "Translation", "Apply"}));

    // The files: the JSON and its page beside it, named by the time and the run.
    const std::string path = report["Report"];
    EXPECT_EQ(fs::path(path).parent_path(), project_ / "Saved" / "parlo" / "Reports");
    EXPECT_THAT(fs::path(path).filename().string(),
                ::testing::MatchesRegex("[0-9]{8}T[0-9]{6}Z-" + std::to_string(report["Run"].get<int>()) + "\\.json"));
    EXPECT_THAT(ReadFile(fs::path(path).replace_extension(".html")), HasSubstr("<html"));
}

struct InterruptCase
{
    const char* Name;
    int Signal;
    int ExitStatus;
};

void PrintTo(const InterruptCase& c, std::ostream* out)
{
    *out << c.Name;
}

class TranslateInterrupted : public TranslateSteps, public ::testing::WithParamInterface<InterruptCase>
{
};

TEST_P(TranslateInterrupted, DuringACommandletStopsItAndPutsTheFilesBack)
{
    const InterruptCase& c = GetParam();
    const fs::path root = fs::path(dir_.Path()) / "UE_4.26";
    // The stand-in editor changes the manifest, adds a file, starts a process of its own and waits.
    const fs::path engine = MakeEngine(
        "case \"$*\" in *_Gather.ini*)\n"
        "  printf 'changed by the editor' >> '" + Localization("Game/Game.manifest").string() + "'\n"
        "  echo new > '" + Localization("Game/Game_New.txt").string() + "'\n"
        "  sleep 300 & echo $! > '" + (root / "worker.pid").string() + "'\n"
        "  echo $$ > '" + (root / "editor.pid").string() + "'\n"
        "  : > '" + (root / "started").string() + "'\n"
        "  wait;;\n"
        "esac\nexit 0");
    Settings("AutoCheckUpdate=False\nAuto_GatherText=True\nAuto_CompileText=False\n"
             "Auto_GenerateWordCountReport=False\n");
    const std::map<std::string, std::string> before = ProjectFiles();

    ParloProcess parlo(Args("http://127.0.0.1:1", {"--engine", engine.string()}), dir_.File("output.txt"));
    ASSERT_TRUE(WaitForFile(root / "started"));
    parlo.Signal(c.Signal);
    const RunResult result = parlo.Wait();

    EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.Output;
    EXPECT_THAT(result.Output, HasSubstr("interrupted by"));
    EXPECT_THAT(result.Output, HasSubstr("GatherText of target Game was stopped; the localization files are as "
                                         "they were before it"));
    const pid_t editor = std::stoi(ReadFile(root / "editor.pid"));
    const pid_t worker = std::stoi(ReadFile(root / "worker.pid"));
    EXPECT_TRUE(IsGone(editor));
    EXPECT_TRUE(IsGone(worker)) << "the editor's own process outlived the host";
    // The manifest is back, the new file gone; the script the step wrote is back as it was too.
    EXPECT_EQ(ProjectFiles(), before);
    // What the step had kept for undoing it is gone with it.
    if (fs::exists(project_ / "Saved" / "parlo"))
    {
        for (const fs::directory_entry& entry : fs::directory_iterator(project_ / "Saved" / "parlo"))
        {
            EXPECT_EQ(entry.path().filename().string().rfind("StepJournal", 0), std::string::npos) << entry.path();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, TranslateInterrupted,
                         ::testing::Values(InterruptCase{"CtrlC", SIGINT, 130},
                                           InterruptCase{"Terminate", SIGTERM, 143},
                                           InterruptCase{"HangUp", SIGHUP, 129}),
                         [](const ::testing::TestParamInfo<InterruptCase>& test)
                         { return std::string(test.param.Name); });

TEST_F(TranslateSteps, AnInterruptWhileWaitingForTheServiceEndsTheRunAtOnce)
{
    SilentServer silent;
    Settings("AutoCheckUpdate=True\nAuto_GatherText=False\nAuto_CompileText=False\n"
             "Auto_GenerateWordCountReport=False\n");
    const std::map<std::string, std::string> before = ProjectFiles();

    ParloProcess parlo(Args(silent.Url()), dir_.File("output.txt"));
    // The run waits for the update check's reply, which never comes.
    const fs::path log = project_ / "Saved" / "Logs" / "parlo.log";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (ReadFile(log).find("CheckUpdate...") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    parlo.Signal(SIGTERM);
    const RunResult result = parlo.Wait();

    EXPECT_EQ(result.ExitStatus, 143) << result.Output;
    EXPECT_THAT(result.Output, HasSubstr("interrupted by SIGTERM: the run was stopped during the update check"));
    EXPECT_EQ(ProjectFiles(), before);
}

} // namespace
} // namespace parlo::testing

// The settings as the editor reads them, through the built programs run as a user runs them: parlo
// settings on the project's shared Config/DefaultEngine.ini and the user's own Engine.ini, and parlo
// translate against the real parlo-service on 127.0.0.1 with the Host taken from either file.

#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Testing/TempDir.h"
#include "Programs/parlo/Testing/ProgramRuns.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace parlo::testing
{
namespace
{

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The section header the settings are read from, newline included, so key lines can follow it
// directly when a test writes a file.
constexpr const char* kSection = "[/Script/parlo.parloSetting]\n";

// The user's file relative to the project. The platform comes from Paths::PlatformConfigName, so
// the tests use the same folder the programs read.
std::string UserFile()
{
    return std::string("Saved/Config/") + Paths::PlatformConfigName() + "/Engine.ini";
}

class SettingsLayers : public ::testing::Test
{
protected:
    // Every run points at this test's temporary project. Output also holds standard error, since
    // the warnings and notes checked below are printed there.
    RunResult Parlo(std::vector<std::string> args)
    {
        args.push_back("--project");
        args.push_back(project_.Path());
        return RunParlo(args, project_.File("output.txt"));
    }

    TempProject project_;
};

TEST_F(SettingsLayers, ListShowsWhereEachValueComesFromAndWhatIsWrongWithAStoredOne)
{
    // The shared file holds another section and a key written with a '+' prefix. The list shows
    // Auto_CompileText as coming from the project, so the prefixed form is read as the key.
    const std::string shared =
        project_.Write("Config/DefaultEngine.ini",
                       std::string("[/Script/Engine.Engine]\nX=1\n\n") + kSection +
                           "Host=https://team.example\nTranslateAll=True\n+Auto_CompileText=False\n");
    const std::string mine =
        project_.Write(UserFile(), std::string(kSection) + "TranslateAll=False\nTranslatorProvider=Foo\n");

    const RunResult listed = Parlo({"settings", "list"});

    ASSERT_EQ(listed.ExitStatus, 0) << listed.Output;
    // User beats project for TranslateAll, unset keys show as default, and an unreadable user
    // value falls back to the default with a warning while the list still exits 0. Substrings are
    // matched, so the order of lines is not pinned.
    for (const std::string& expected : {
             "  project: " + shared,
             "  user:    " + mine + " (wins)",
             std::string("Host = https://team.example  (project)"),
             std::string("TranslateAll = False  (user)"),
             std::string("Auto_CompileText = False  (project)"),
             std::string("TranslatorProvider = Auto  (default)"),
             std::string("API_KEY = (not set)  (default)"),
             std::string("AutoCheckUpdate = True  (default)"),
             "parlo settings: warning: TranslatorProvider=Foo in " + mine +
                 " cannot be read: TranslatorProvider takes one of Auto Microsoft Google DeepL AWS. Using "
                 "Auto "
                 "(the default) instead.",
         })
    {
        EXPECT_THAT(listed.Output, HasSubstr(expected));
    }

    // A lowercase name finds Host, and get prints only the value and a newline.
    const RunResult got = Parlo({"settings", "get", "host"});
    EXPECT_EQ(got.ExitStatus, 0) << got.Output;
    EXPECT_EQ(got.Output, "https://team.example\n");
}

TEST_F(SettingsLayers, ProjectWideSetChangesOnlyThatKeyOfTheSharedFile)
{
    // A comment line, a '+' key and CRLF endings. The set must leave these bytes as they are and
    // append the new section with the same line endings.
    const std::string before =
        "; the team's engine settings\r\n"
        "[/Script/Engine.Engine]\r\n"
        "+ActiveGameNameRedirects=(OldGameName=\"TP_Blank\",NewGameName=\"/Script/SampleGame\")\r\n"
        "\r\n";
    const std::string shared = project_.Write("Config/DefaultEngine.ini", before);

    const RunResult set = Parlo({"settings", "set", "host", "https://team.example", "--project-wide"});

    ASSERT_EQ(set.ExitStatus, 0) << set.Output;
    EXPECT_THAT(set.Output, HasSubstr("Host = https://team.example  (saved in " + shared + ")"));
    EXPECT_EQ(project_.Read("Config/DefaultEngine.ini"),
              before + "[/Script/parlo.parloSetting]\r\nHost=https://team.example\r\n\r\n");
    EXPECT_FALSE(fs::exists(project_.File(UserFile())));
    EXPECT_THAT(Parlo({"settings", "list"}).Output, HasSubstr("Host = https://team.example  (project)"));

    // When the user's own file sets it too, the user is told which value counts.
    const std::string mine =
        project_.Write(UserFile(), std::string(kSection) + "Host=https://mine.example\n");
    // The project-wide set still succeeds and exits 0 while a user value hides it. The later list
    // confirms that the user's value is the one in use.
    const RunResult shadowed = Parlo({"settings", "set", "Host", "https://team2.example", "--project-wide"});
    EXPECT_EQ(shadowed.ExitStatus, 0) << shadowed.Output;
    EXPECT_THAT(shadowed.Output,
                HasSubstr("note: your own " + mine + " also sets Host, and that value wins"));
    EXPECT_THAT(Parlo({"settings", "list"}).Output, HasSubstr("Host = https://mine.example  (user)"));
}

// A refused command with its expected exit status and a part of its message. SHARED is replaced by
// the shared file's path before matching.
struct RefusedCase
{
    std::vector<std::string> args;
    int exitStatus;
    const char* says;
};

TEST_F(SettingsLayers, RefusalsSayWhyAndChangeNothing)
{
    const std::string shared =
        project_.Write("Config/DefaultEngine.ini", std::string(kSection) + "Host=https://team.example\n");
    // Refusals of the API key for the shared file, of an empty Host in either scope and of a Host
    // without a scheme exit 1. --project-wide with list or get is wrong usage and exits 2.
    const RefusedCase cases[] = {
        {{"settings", "set", "API_KEY", "sk-live-0123", "--project-wide"},
         1,
         "is not written to SHARED: that file is shared through source control, and a secret must not be "
         "committed. Keep the key for yourself with 'parlo settings set API_KEY -'"},
        {{"settings", "set", "Host", ""},
         1,
         "Host is empty: it must be the translation service's http:// or https://"},
        {{"settings", "set", "Host", "", "--project-wide"}, 1, "Host is empty"},
        {{"settings", "set", "Host", "translate.example"}, 1, "Host has no scheme (http:// or https://)"},
        {{"settings", "list", "--project-wide"}, 2, "--project-wide goes with 'set' only"},
        {{"settings", "get", "Host", "--project-wide"}, 2, "--project-wide goes with 'set' only"},
    };
    for (const RefusedCase& c : cases)
    {
        const RunResult result = Parlo(c.args);
        std::string says = c.says;
        if (const size_t at = says.find("SHARED"); at != std::string::npos)
        {
            says.replace(at, 6, shared);
        }
        EXPECT_EQ(result.ExitStatus, c.exitStatus) << result.Output;
        EXPECT_THAT(result.Output, HasSubstr(says));
        // The key must not appear in the output, even in the message that refuses it.
        EXPECT_THAT(result.Output, Not(HasSubstr("sk-live-0123")));
    }
    // After all the refusals the shared file is byte for byte as written, and no user file was
    // created.
    EXPECT_EQ(project_.Read("Config/DefaultEngine.ini"),
              std::string(kSection) + "Host=https://team.example\n");
    EXPECT_FALSE(fs::exists(project_.File(UserFile())));
}

TEST_F(SettingsLayers, AReadOnlySettingsFileIsRefusedByName)
{
    const std::string content = std::string(kSection) + "TranslateAll=False\n";
    const std::string shared = project_.Write("Config/DefaultEngine.ini", content);
    const std::string mine = project_.Write(UserFile(), content);
    // Both files are made read-only, so each scope's refusal has to name its own file and leave
    // its contents unchanged.
    ASSERT_EQ(chmod(shared.c_str(), 0444), 0);
    ASSERT_EQ(chmod(mine.c_str(), 0444), 0);

    const RunResult sharedSet = Parlo({"settings", "set", "TranslateAll", "True", "--project-wide"});
    const RunResult mineSet = Parlo({"settings", "set", "TranslateAll", "True"});

    EXPECT_EQ(sharedSet.ExitStatus, 1) << sharedSet.Output;
    EXPECT_THAT(sharedSet.Output, HasSubstr(shared + " is read-only"));
    EXPECT_EQ(mineSet.ExitStatus, 1) << mineSet.Output;
    EXPECT_THAT(mineSet.Output, HasSubstr(mine + " is read-only"));
    EXPECT_EQ(project_.Read("Config/DefaultEngine.ini"), content);
    EXPECT_EQ(project_.Read(UserFile()), content);
}

// parlo translate on a copy of the sample project against the real parlo-service, with the Host
// only in the settings files.
class TranslateWithStoredHost : public ::testing::Test
{
protected:
    // Skips when the sample project is not in the repository. The service starts without arguments
    // and logs to service.log, and an empty Url means it did not start.
    void SetUp() override
    {
        if (!fs::exists(kSample / "SampleGame.uproject"))
        {
            GTEST_SKIP() << "the sample project is not there";
        }
        CopySample();
        service_ = std::make_unique<ServiceProcess>(std::vector<std::string>{}, dir_.File("service.log"));
        ASSERT_FALSE(service_->Url().empty()) << "parlo-service did not start:\n" << service_->Log();
    }

    // A fresh copy of the sample project.
    void CopySample() const
    {
        // fs::copy with only the recursive option fails on files that already exist, so the old
        // copy is removed first. The loop below needs this because it copies again for each file.
        fs::remove_all(project_);
        fs::copy(kSample, project_, fs::copy_options::recursive);
    }

    // Adds the settings section to a file of the project (the shared file keeps what it holds).
    void AddSettings(const std::string& relative, const std::string& lines) const
    {
        fs::create_directories((project_ / relative).parent_path());
        // The leading newline makes the section start on its own line, even when the existing file
        // does not end with one.
        std::ofstream(project_ / relative, std::ios::app) << "\n" << kSection << lines;
    }

    // The user's switches that keep the run to the service and back (no commandlets).
    void StoreSwitches(const std::string& more = "") const
    {
        // Switches off gathering, compiling and the word-count report, and extra lines in more go
        // after them in the same section.
        AddSettings(UserFile(), "Auto_GatherText=False\nAuto_CompileText=False\n"
                                "Auto_GenerateWordCountReport=False\n" +
                                    more);
    }

    RunResult Translate() const
    {
        return RunParlo({"translate", "--yes", "--project", project_.string()}, dir_.File("translate.txt"));
    }

    const fs::path kSample = fs::path(PARLO_REPO_ROOT) / "Examples" / "SampleGame";
    TempDir dir_;
    // Declared after dir_ so that dir_ is already built when its path is used here.
    fs::path project_ = fs::path(dir_.Path()) / "SampleGame";
    std::unique_ptr<ServiceProcess> service_;
};

TEST_F(TranslateWithStoredHost, AHostWithATrailingSlashInEitherFileReachesTheService)
{
    // Each file in turn gets a fresh copy and a Host with a trailing '/'. The run must warn,
    // naming the file, then use the address without the slash, as the log's requests without
    // "//api" show.
    for (const std::string& file : {std::string("Config/DefaultEngine.ini"), UserFile()})
    {
        SCOPED_TRACE(file);
        CopySample();
        StoreSwitches();
        AddSettings(file, "Host=" + service_->Url() + "/\n");

        const RunResult run = Translate();

        EXPECT_EQ(run.ExitStatus, 0) << run.Output << service_->Log();
        EXPECT_THAT(run.Output, HasSubstr("Host=" + service_->Url() + "/ in " + (project_ / file).string() +
                                          " ends with '/'; using " + service_->Url()));
        // Said once, not at every request that uses the value.
        EXPECT_EQ(run.Output.find("ends with '/'"), run.Output.rfind("ends with '/'")) << run.Output;
        EXPECT_THAT(service_->Log(), HasSubstr(" POST /api/ue/checkupdate 200"));
        EXPECT_THAT(service_->Log(), HasSubstr(" POST /api/ueparlo/upload 200"));
        EXPECT_THAT(service_->Log(), HasSubstr(" POST /api/ueparlo/status 200"));
        EXPECT_THAT(service_->Log(), Not(HasSubstr("//api")));
    }
}

TEST_F(TranslateWithStoredHost, AnEmptyHostEndsTheRunBeforeAnythingIsSent)
{
    // The shared file has a usable Host; the user's empty one is what counts.
    AddSettings("Config/DefaultEngine.ini", "Host=" + service_->Url() + "\n");
    // The user's empty Host hides the usable shared one, and TranslateAll=Maybe adds a second
    // problem. Both must be reported in one run that exits 2.
    StoreSwitches("Host=\nTranslateAll=Maybe\n");
    const std::string mine = (project_ / UserFile()).string();

    const RunResult run = Translate();

    EXPECT_EQ(run.ExitStatus, 2) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("Host in " + mine + " is empty"));
    EXPECT_THAT(run.Output, HasSubstr("Fix it with: parlo settings set Host https://<service> --project " +
                                      project_.string()));
    EXPECT_THAT(run.Output, HasSubstr("TranslateAll=Maybe in " + mine + " cannot be read"));
    EXPECT_THAT(run.Output,
                HasSubstr("parlo translate: not started: a setting cannot be used (exit status 2)"));
    // Nothing was posted and no backup was written, so the run ended before it reached the service
    // or the project's files.
    EXPECT_THAT(service_->Log(), Not(HasSubstr("POST"))) << "the service was asked something";
    EXPECT_FALSE(fs::exists(project_ / "Content" / "Localization" / "parlo_bak.zip"));
}

} // namespace
} // namespace parlo::testing

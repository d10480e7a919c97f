/*
 * Tests how the plugin's settings are read through the default, project, user and environment
 * layers: for each property, the value in effect, the layer and file it came from, and the
 * problems reported about stored values. Each test writes the two ini files into a FakeEngine
 * project, calls ReadparloSettings or CheckparloSettingsForRun, and compares the reading with what
 * a case table expects. Table-driven tests loop inside one fixture, so each case rewrites the
 * files the case before it left behind. The fixture clears the key's environment variable for the
 * whole test, so a key set in the shell cannot change where API_KEY comes from.
 */
#include "parloSettingSources.h"

#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Testing/FakeEngine.h"

#include "EngineLayer/Testing/PosixEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{

using parlo::testing::FakeEngine;

// The section the plugin's keys live under. WriteLayers puts it before each layer's lines, so a
// case only has to list key lines.
constexpr const char* kSection = "[/Script/parlo.parloSetting]\n";
// Relative to the fake project's root. ProjectPath turns it into the absolute path that origins
// and messages name.
constexpr const char* kProjectFile = "Config/DefaultEngine.ini";

// The user layer's file depends on the platform's config folder name, so it is built at run time
// instead of being a constant.
std::string UserFile()
{
    return std::string("Saved/Config/") + parlo::Paths::PlatformConfigName() + "/Engine.ini";
}

class SettingSourcesTest : public ::testing::Test
{
protected:
    // Saves the variable's current value, then unsets it. Without this, the Environment layer
    // would win for API_KEY whenever the shell running the tests has a key set.
    SettingSourcesTest()
    {
        if (const char* key = std::getenv(kApiKeyEnvironmentVariable))
        {
            savedKey_ = key;
        }
        unsetenv(kApiKeyEnvironmentVariable);
    }
    // Puts back the value from before the test, overwriting any value a test set itself. A
    // variable that was unset before the test is unset again rather than left empty.
    ~SettingSourcesTest() override
    {
        if (savedKey_)
        {
            setenv(kApiKeyEnvironmentVariable, savedKey_->c_str(), 1);
        }
        else
        {
            unsetenv(kApiKeyEnvironmentVariable);
        }
    }

    // Writes the settings section of a layer (nothing for an empty text).
    void WriteLayers(const std::string& project, const std::string& user)
    {
        // An empty text writes nothing, so that layer keeps whatever the caller wrote before. This
        // is why the layer test first writes empty files.
        if (!project.empty())
        {
            // An unrelated section with its own key comes before the plugin's section, so the
            // reading must take only the lines under kSection.
            engine.Project.Write(kProjectFile,
                                 std::string("[/Script/Engine.Engine]\nX=1\n\n") + kSection + project);
        }
        if (!user.empty())
        {
            engine.Project.Write(UserFile(), kSection + user);
        }
    }

    // Absolute paths, in the form the reading puts them into origins and messages.
    std::string ProjectPath() const { return engine.Project.File(kProjectFile); }
    std::string UserPath() const { return engine.Project.File(UserFile()); }

    // Empty when the variable was unset before the test, so the destructor unsets it instead of
    // setting an empty value.
    std::optional<std::string> savedKey_;
    // Provides the project directory, file system and log that the settings code reads and writes
    // through for the test's lifetime.
    FakeEngine engine;
};

// The effective value in its stored text form (a bool is rendered as True or False), so cases
// compare strings whatever the property's type. The lookup result is dereferenced without a check,
// so `name` must be a real property.
std::string ValueOf(const FparloSettingsReading& reading, const char* name)
{
    return GetPropertyText(reading.Setting, *FindparloSettingProperty(name));
}

// Joins every problem into one text, one line each, prefixed with its severity. Used for failure
// output and for searching all messages at once.
std::string Messages(const std::vector<FparloSettingProblem>& problems)
{
    std::string text;
    for (const FparloSettingProblem& problem : problems)
    {
        text += (problem.bFatal ? "fatal: " : "warning: ") + problem.Message + "\n";
    }
    return text;
}

// One case of layering: what each file holds, and the value and source expected for one setting.
struct LayerCase
{
    const char* project; // the section's lines in Config/DefaultEngine.ini ("" : no such file)
    const char* user;    // the section's lines in the user's Engine.ini ("" : no such file)
    const char* setting;
    const char* value;
    EparloSettingSource source;
};

TEST_F(SettingSourcesTest, TheUsersFileWinsOverTheProjectsWhichWinsOverTheDefault)
{
    using enum EparloSettingSource;
    // Besides which layer wins, the cases show that keys match in any case and are reported under
    // their declared name, and that values are normalised. For example, "on" stored by the user
    // reads back as True, and "deepl" reads back as the enum's declared name.
    const LayerCase cases[] = {
        {"", "", "Host", "https://api.parlo.example", Default},
        {"Host=http://team.example\n", "", "Host", "http://team.example", Project},
        {"Host=http://team.example\n", "Host=http://mine.example\n", "Host", "http://mine.example", User},
        {"", "Host=http://mine.example\n", "Host", "http://mine.example", User},
        {"Host=http://team.example\n", "TranslateAll=True\n", "Host", "http://team.example", Project},
        // The prefixes of Default*.ini files: '+' and '.' set a value, '-' and '!' clear it.
        {"+Host=http://plus.example\n", "", "Host", "http://plus.example", Project},
        {".Host=http://dot.example\n", "", "Host", "http://dot.example", Project},
        {"Host=http://team.example\n-Host=http://team.example\n", "", "Host", "https://api.parlo.example",
         Default},
        {"Host=http://team.example\n!Host=\n", "", "Host", "https://api.parlo.example", Default},
        {"!Host=ClearAll\n+Host=http://again.example\n", "", "Host", "http://again.example", Project},
        {"Host=http://team.example\n", "!Host=\n", "Host", "https://api.parlo.example", Default},
        // Within one file the later line wins, as a later layer does.
        {"Host=http://first.example\nHost=http://second.example\n", "", "Host", "http://second.example",
         Project},
        // Keys in any case.
        {"translatorprovider=deepl\n", "", "TranslatorProvider", "DeepL", Project},
        {"TranslatorProvider=Google\n", "TRANSLATORPROVIDER=AWS\n", "TranslatorProvider", "AWS", User},
        {"Auto_GatherText=False\n", "", "Auto_GatherText", "False", Project},
        {"Auto_GatherText=False\n", "Auto_GatherText=on\n", "Auto_GatherText", "True", User},
        // A value that cannot be read leaves the layer below.
        {"TranslateAll=True\n", "TranslateAll=Maybe\n", "TranslateAll", "True", Project},
        {"TranslatorProvider=DeepL\n", "TranslatorProvider=Foo\n", "TranslatorProvider", "DeepL", Project},
    };
    // The files are rewritten as empty at the start of each case, so nothing from the case before
    // survives into this one.
    for (const LayerCase& c : cases)
    {
        SCOPED_TRACE(std::string("project: ") + c.project + " user: " + c.user);
        // An empty file adds nothing, as a missing one does.
        engine.Project.Write(kProjectFile, "");
        engine.Project.Write(UserFile(), "");
        WriteLayers(c.project, c.user);
        // Read afresh for each case, after the files for that case are written.
        const FparloSettingsReading reading = ReadparloSettings();
        EXPECT_EQ(ValueOf(reading, c.setting), c.value);
        const FparloSettingOrigin& origin = reading.OriginOf(*FindparloSettingProperty(c.setting));
        // Compared as names, so a failure prints the layer names rather than enum numbers.
        EXPECT_STREQ(ToString(origin.Source), ToString(c.source));
        // Only the two file layers name a file. A value from the default has an empty File.
        const std::string expectedFile = c.source == Project ? ProjectPath()
                                         : c.source == User  ? UserPath()
                                                             : "";
        EXPECT_EQ(origin.File, expectedFile);
        // In every case, the test expects GetDefault to give the same Host as the reading,
        // whichever setting the case is about.
        EXPECT_EQ(UparloSetting::GetDefault().Host, reading.Setting.Host);
    }
}

struct BoolCase
{
    const char* stored;
    // When null, the stored text cannot be read, so the reading must fall back to the project's
    // True and report one problem.
    const char* value; // nullptr: cannot be read
};

TEST_F(SettingSourcesTest, BooleansReadAsTheEngineReadsThemAndOthersAreNamedInAWarning)
{
    // Accepted, in any letter case: True/False, Yes/No, On/Off and 1/0. Anything else is
    // unreadable, including an empty value, 2, -1 and a word that merely starts with True.
    const BoolCase cases[] = {
        {"True", "True"},   {"true", "True"}, {"TRUE", "True"},    {"False", "False"},
        {"fAlSe", "False"}, {"Yes", "True"},  {"no", "False"},     {"ON", "True"},
        {"off", "False"},   {"1", "True"},    {"0", "False"},      {"Maybe", nullptr},
        {"2", nullptr},     {"", nullptr},    {"Truely", nullptr}, {"-1", nullptr},
    };
    for (const BoolCase& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // The project says True and the user's file says something else, so that each outcome shows.
        engine.Project.Write(kProjectFile, std::string(kSection) + "TranslateAll=True\n");
        engine.Project.Write(UserFile(), std::string(kSection) + "TranslateAll=" + c.stored + "\n");
        const FparloSettingsReading reading = ReadparloSettings();
        const FparloSettingOrigin& origin = reading.OriginOf(*FindparloSettingProperty("TranslateAll"));
        // A readable value is taken from the user's file, and no problem is reported.
        if (c.value != nullptr)
        {
            EXPECT_EQ(ValueOf(reading, "TranslateAll"), c.value);
            EXPECT_EQ(origin.Source, EparloSettingSource::User);
            EXPECT_TRUE(reading.Problems.empty()) << Messages(reading.Problems);
            continue;
        }
        // An unreadable value gives way to the project layer. The origin then names the project,
        // and exactly one non-fatal problem is reported.
        EXPECT_EQ(ValueOf(reading, "TranslateAll"), "True");
        EXPECT_EQ(origin.Source, EparloSettingSource::Project);
        ASSERT_EQ(reading.Problems.size(), 1u) << Messages(reading.Problems);
        const FparloSettingProblem& problem = reading.Problems[0];
        EXPECT_FALSE(problem.bFatal);
        EXPECT_EQ(problem.Setting, "TranslateAll");
        EXPECT_NE(problem.Message.find("TranslateAll"), std::string::npos) << problem.Message;
        // The message names the file holding the bad value, then the value used instead together
        // with the file it came from.
        EXPECT_NE(problem.Message.find(" in " + UserPath() + " cannot be read"), std::string::npos)
            << problem.Message;
        EXPECT_NE(problem.Message.find("Using True (from " + ProjectPath() + ") instead."), std::string::npos)
            << problem.Message;
    }
}

// With no project layer, the fallback is the property list's default. The message lists the
// accepted names and says "(the default)" where it would otherwise name a file.
TEST_F(SettingSourcesTest, AProviderThatCannotBeReadIsNamedWithTheValueUsedInstead)
{
    WriteLayers("", "TranslatorProvider=Foo\n");
    const FparloSettingsReading reading = ReadparloSettings();
    EXPECT_EQ(reading.Setting.TranslatorProvider, ETranslatorType::Auto);
    ASSERT_EQ(reading.Problems.size(), 1u) << Messages(reading.Problems);
    EXPECT_EQ(
        reading.Problems[0].Message,
        "TranslatorProvider=Foo in " + UserPath() +
            " cannot be read: TranslatorProvider takes one of Auto Microsoft Google DeepL AWS. Using Auto "
            "(the default) instead.");
}

// What a stored Host leads to in the reading.
enum class Outcome
{
    Used,    // as stored, nothing said
    Warning, // used without its trailing slashes, one warning
    Fatal,   // no run may start
};

struct HostCase
{
    const char* stored;
    const char* used;
    Outcome outcome;
    // "USER" is replaced by the user file's path before the message is searched.
    const char* says; // a part of the message
};

TEST_F(SettingSourcesTest, AStoredHostIsUsedAsStoredOrReported)
{
    // The scheme matches in any case, and a path after the host is kept. Any number of trailing
    // slashes are all removed, with a single warning. An empty host, no scheme, another scheme, no
    // host name or white space is fatal, and in those cases the value is still returned exactly as
    // stored.
    const HostCase cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", Outcome::Used, ""},
        {"HTTPS://Service.Example", "HTTPS://Service.Example", Outcome::Used, ""},
        {"https://service.example/base", "https://service.example/base", Outcome::Used, ""},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", Outcome::Warning,
         "ends with '/'; using http://127.0.0.1:8080"},
        {"https://service.example//", "https://service.example", Outcome::Warning, "ends with '/'"},
        {"", "", Outcome::Fatal, "Host in USER is empty"},
        {"127.0.0.1:8080", "127.0.0.1:8080", Outcome::Fatal, "Host=127.0.0.1:8080 in USER has no scheme"},
        {"ftp://service.example", "ftp://service.example", Outcome::Fatal,
         "has the scheme ftp://, not http:// or https://"},
        {"file:///etc/passwd", "file:///etc/passwd", Outcome::Fatal, "has the scheme file://"},
        {"https://", "https://", Outcome::Fatal, "names no host"},
        {"http:///path", "http:///path", Outcome::Fatal, "names no host"},
        {"http://a b.example", "http://a b.example", Outcome::Fatal, "contains white space"},
    };
    for (const HostCase& c : cases)
    {
        SCOPED_TRACE(c.stored);
        engine.Project.Write(UserFile(), std::string(kSection) + "Host=" + c.stored + "\n");
        const FparloSettingsReading reading = ReadparloSettings();
        // Even a fatal Host is what both the reading and GetDefault return. Refusing it is left to
        // the check made before a run.
        EXPECT_EQ(reading.Setting.Host, c.used);
        EXPECT_EQ(UparloSetting::GetDefault().Host, c.used);
        EXPECT_EQ(reading.OriginOf(*FindparloSettingProperty("Host")).Source, EparloSettingSource::User);
        if (c.outcome == Outcome::Used)
        {
            EXPECT_TRUE(reading.Problems.empty()) << Messages(reading.Problems);
            continue;
        }
        // Each host case has exactly one problem, and it belongs to Host.
        ASSERT_EQ(reading.Problems.size(), 1u) << Messages(reading.Problems);
        const FparloSettingProblem& problem = reading.Problems[0];
        EXPECT_EQ(problem.Setting, "Host");
        EXPECT_EQ(problem.bFatal, c.outcome == Outcome::Fatal);
        std::string says = c.says;
        // 4 is the length of "USER", the placeholder being replaced.
        if (const size_t at = says.find("USER"); at != std::string::npos)
        {
            says.replace(at, 4, UserPath());
        }
        EXPECT_NE(problem.Message.find(says), std::string::npos) << problem.Message;
        EXPECT_NE(problem.Message.find(UserPath()), std::string::npos) << problem.Message;
        if (c.outcome == Outcome::Fatal)
        {
            // The command that fixes it, for this project.
            std::string project = engine.Project.Path();
            // The expected --project argument is Path() without its last character.
            project.pop_back();
            EXPECT_NE(problem.Message.find("parlo settings set Host https://<service> --project " + project),
                      std::string::npos)
                << problem.Message;
        }
    }
}

// A fatal Host in the project file counts only while it is the value in effect. A usable Host in
// the user's file, which is the layer above, clears the problem.
TEST_F(SettingSourcesTest, AHostThatCannotBeUsedInTheProjectFileIsFixedByTheUsersValue)
{
    WriteLayers("Host=\n", "");
    std::vector<FparloSettingProblem> problems = ReadparloSettings().Problems;
    ASSERT_EQ(problems.size(), 1u) << Messages(problems);
    EXPECT_TRUE(problems[0].bFatal);
    EXPECT_NE(problems[0].Message.find("Host in " + ProjectPath() + " is empty"), std::string::npos)
        << problems[0].Message;
    // For a problem in the shared file, the suggested fix carries the project-wide option.
    EXPECT_NE(problems[0].Message.find("--project-wide"), std::string::npos) << problems[0].Message;

    // The project file is rewritten with the same empty Host; only the user's Host is added.
    WriteLayers("Host=\n", "Host=https://mine.example\n");
    problems = ReadparloSettings().Problems;
    EXPECT_TRUE(problems.empty()) << Messages(problems);
    EXPECT_EQ(UparloSetting::GetDefault().Host, "https://mine.example");
}

TEST_F(SettingSourcesTest, TheCheckBeforeARunLogsEachProblemAndLeavesOutAReplacedHost)
{
    WriteLayers("Host=ftp://team.example\n", "Host=\nTranslateAll=Maybe\nHots=https://typo.example\n");

    // Called with the stored Host not replaced, so the Host problem is included.
    const std::vector<FparloSettingProblem> problems = CheckparloSettingsForRun();
    EXPECT_TRUE(HasFatalSettingProblem(problems));
    // Problems come in the order they are found: the empty Host, the unreadable TranslateAll, then
    // the unknown key.
    ASSERT_EQ(problems.size(), 3u) << Messages(problems);
    // Only the value in effect counts: the project's ftp:// Host gave way to the user's empty one.
    EXPECT_EQ(Messages(problems).find("ftp://"), std::string::npos) << Messages(problems);
    EXPECT_NE(problems[0].Message.find("Host in " + UserPath() + " is empty"), std::string::npos);
    EXPECT_NE(problems[1].Message.find("TranslateAll=Maybe"), std::string::npos);
    // An unknown key is named exactly as written in the file, and the message is not fatal.
    EXPECT_EQ(problems[2].Message,
              "'Hots' in " + UserPath() + " is not a setting of this plugin and is ignored");

    // Each problem is logged exactly once, in order, under LogParlo with the problem's own
    // message. A fatal problem is logged as an Error and the others as Warnings.
    const std::vector<parlo::testing::CapturedLine> lines = engine.Log->Lines();
    ASSERT_EQ(lines.size(), 3u) << engine.Log->Text();
    EXPECT_EQ(lines[0].Category, "LogParlo");
    EXPECT_EQ(lines[0].Verbosity, parlo::LogVerbosity::Error);
    EXPECT_EQ(lines[0].Message, problems[0].Message);
    EXPECT_EQ(lines[1].Verbosity, parlo::LogVerbosity::Warning);
    EXPECT_EQ(lines[2].Verbosity, parlo::LogVerbosity::Warning);

    // Cleared so that the second check's log lines are counted on their own.
    engine.Log->Clear();
    // With Host replaced, the only fatal problem is dropped. Two warnings remain, and both are
    // logged.
    const std::vector<FparloSettingProblem> withHostGiven = CheckparloSettingsForRun(true);
    EXPECT_FALSE(HasFatalSettingProblem(withHostGiven));
    EXPECT_EQ(withHostGiven.size(), 2u) << Messages(withHostGiven);
    EXPECT_EQ(engine.Log->Lines().size(), 2u) << engine.Log->Text();

    // Reading alone says nothing.
    engine.Log->Clear();
    // Only the check before a run logs; reading and GetDefault stay silent.
    ReadparloSettings();
    UparloSetting::GetDefault();
    EXPECT_TRUE(engine.Log->Lines().empty()) << engine.Log->Text();
}

TEST_F(SettingSourcesTest, AKeyInTheSharedFileIsReportedAndNeverShown)
{
    // A key stored in the project file is still used, and its origin is the project. It is also
    // reported as a problem because that file is shared.
    WriteLayers("API_KEY=team-secret-123\n", "");
    FparloSettingsReading reading = ReadparloSettings();
    EXPECT_EQ(reading.Setting.API_KEY, "team-secret-123");
    EXPECT_EQ(reading.OriginOf(*FindparloSettingProperty("API_KEY")).Source, EparloSettingSource::Project);
    ASSERT_EQ(reading.Problems.size(), 1u) << Messages(reading.Problems);
    EXPECT_NE(reading.Problems[0].Message.find("API_KEY is set in " + ProjectPath() +
                                               ", which is shared through source control"),
              std::string::npos)
        << reading.Problems[0].Message;

    // Replaced by the user's key and by the environment's, it is still in the shared file.
    WriteLayers("API_KEY=team-secret-123\n", "API_KEY=my-secret-456\n");
    // The environment layer beats both files.
    setenv(kApiKeyEnvironmentVariable, "env-secret-789", 1);
    reading = ReadparloSettings();
    EXPECT_EQ(reading.Setting.API_KEY, "env-secret-789");
    EXPECT_TRUE(reading.Setting.IsApiKeyFromEnvironment());
    const FparloSettingOrigin& origin = reading.OriginOf(*FindparloSettingProperty("API_KEY"));
    EXPECT_EQ(origin.Source, EparloSettingSource::Environment);
    // A value from the environment has no file.
    EXPECT_EQ(origin.File, "");
    // Still one problem: the user's key adds none, and the project's key is reported even though
    // its value is not in effect.
    EXPECT_EQ(reading.Problems.size(), 1u) << Messages(reading.Problems);

    // Run so that the log can be searched too. None of the three key values may appear in any
    // problem message or log line.
    CheckparloSettingsForRun();
    for (const char* secret : {"team-secret-123", "my-secret-456", "env-secret-789"})
    {
        EXPECT_EQ(Messages(reading.Problems).find(secret), std::string::npos) << secret;
        EXPECT_FALSE(engine.Log->Contains(secret)) << secret;
    }
}

// The project file is UTF-16LE with a byte-order mark and CR LF line ends, and has a comment line,
// a '+' prefix and "yes". The user file is UTF-8 with a byte-order mark and uses "Off".
TEST_F(SettingSourcesTest, LayersAreReadInEveryEncodingAndLineEnd)
{
    engine.Project.WriteBytes(
        kProjectFile, parlo::EncodeUtf16LeWithBom("; shared\r\n[/Script/parlo.parloSetting]\r\n"
                                                  "Host=https://\xC3\xBC.example\r\n+TranslateAll=yes\r\n"));
    engine.Project.Write(UserFile(), "\xEF\xBB\xBF[/Script/parlo.parloSetting]\nAuto_CompileText=Off\n");
    const FparloSettingsReading reading = ReadparloSettings();
    // A non-ASCII host in the UTF-16LE file reads back as the same UTF-8 bytes that were encoded.
    EXPECT_EQ(reading.Setting.Host, "https://\xC3\xBC.example");
    EXPECT_TRUE(reading.Setting.TranslateAll);
    EXPECT_FALSE(reading.Setting.Auto_CompileText);
    EXPECT_EQ(reading.OriginOf(*FindparloSettingProperty("Auto_CompileText")).Source,
              EparloSettingSource::User);
    // The byte-order marks, the comment line and the CR characters must not produce any problem.
    EXPECT_TRUE(reading.Problems.empty()) << Messages(reading.Problems);
}

TEST_F(SettingSourcesTest, AFileThatCannotBeReadIsReported)
{
    WriteLayers("TranslateAll=True\n", "");
    // Makes reading that one path fail with a permission error, while the file still exists.
    engine.FileSystem.FailWhen(parlo::FileOp::Read, ProjectPath(), EACCES);
    const FparloSettingsReading reading = ReadparloSettings();
    // An unreadable file contributes none of its settings, so TranslateAll keeps its default of
    // false. The message names the file and the system's error text.
    EXPECT_FALSE(reading.Setting.TranslateAll);
    ASSERT_EQ(reading.Problems.size(), 1u) << Messages(reading.Problems);
    EXPECT_EQ(reading.Problems[0].Message,
              "cannot read " + ProjectPath() + ": Permission denied; the settings in it are not used");
}

} // namespace

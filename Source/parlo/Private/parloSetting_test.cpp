/*
 * Tests UparloSetting's reading and saving, and the settings page that writes through it, against
 * a FakeEngine project. GetDefault rereads the files at each call, so each test writes or saves a
 * value and then reads it back through GetDefault or the page. Saves are checked to change only
 * the key concerned, and to keep the file's encoding, line ends and other content. They are also
 * checked to refuse the key in the shared file, a read-only file, a file that cannot be read, and
 * values the page does not accept. The environment variable overrides the stored key, a file
 * holding the key is owner-only, and the key is never logged or shown.
 */
#include "parloSetting.h"

#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Testing/FakeEngine.h"
#include "EngineLayer/Testing/OwnerOnlyFile.h"

#include "EngineLayer/Testing/PosixEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{

using parlo::testing::FakeEngine;

// Sets (or, with nothing, unsets) PARLO_API_KEY for the length of a test and restores it after.
class ScopedApiKeyVariable
{
public:
    // Records the variable's current value before applying the new one, so that the destructor can
    // put it back.
    explicit ScopedApiKeyVariable(const std::optional<std::string>& value)
    {
        if (const char* old = std::getenv(kApiKeyEnvironmentVariable))
        {
            previous_ = old;
        }
        Apply(value);
    }
    // When the variable was unset before, restoring means unsetting it again.
    ~ScopedApiKeyVariable() { Apply(previous_); }

private:
    // With a value, sets the variable, overwriting any current value. With nullopt, unsets it.
    static void Apply(const std::optional<std::string>& value)
    {
        if (value)
        {
            setenv(kApiKeyEnvironmentVariable, value->c_str(), 1);
        }
        else
        {
            unsetenv(kApiKeyEnvironmentVariable);
        }
    }
    std::optional<std::string> previous_;
};

// The user layer's file, relative to the project. Its folder name depends on the platform, so it
// is built at run time.
std::string ConfigRelativePath()
{
    return std::string("Saved/Config/") + parlo::Paths::PlatformConfigName() + "/Engine.ini";
}

class SettingTest : public ::testing::Test
{
protected:
    // Declared before engine, so the variable is cleared before the FakeEngine is built and
    // restored only after the engine is destroyed.
    ScopedApiKeyVariable noKeyInEnvironment{std::nullopt};
    FakeEngine engine;
};

TEST_F(SettingTest, ProjectWithoutSavedSettingsRunsWithTheDefaults)
{
    const UparloSetting setting = UparloSetting::GetDefault();
    EXPECT_EQ(setting.Host, "https://api.parlo.example");
    EXPECT_EQ(setting.API_KEY, "");
    EXPECT_EQ(setting.TranslatorProvider, ETranslatorType::Auto);
    EXPECT_FALSE(setting.TranslateAll);
    EXPECT_TRUE(setting.Auto_GatherText);
    EXPECT_TRUE(setting.Auto_CompileText);
    EXPECT_TRUE(setting.Auto_GenerateWordCountReport);
    EXPECT_TRUE(setting.AutoCheckUpdate);
    EXPECT_TRUE(setting.CheckTranslations);
    EXPECT_EQ(setting.UploadPasswordPrefix, "parlo.upload.v1.key");
    EXPECT_EQ(setting.UploadPasswordPrefix.size(), 19u);
    EXPECT_EQ(setting.BackupsToKeep, 20);
    EXPECT_FALSE(setting.IsApiKeyFromEnvironment());
    // The user layer's file inside the fake project is the file that SaveConfig and the page
    // write.
    EXPECT_EQ(UparloSetting::ConfigFilePath(), engine.Project.File(ConfigRelativePath()));
}

TEST_F(SettingTest, SavedValuesReadBackAndAreStoredInTheEngineTextForm)
{
    UparloSetting setting;
    setting.Host = "http://127.0.0.1:8080";
    setting.API_KEY = "key-123";
    setting.TranslatorProvider = ETranslatorType::DeepL;
    setting.TranslateAll = true;
    setting.Auto_GatherText = false;
    setting.Auto_CompileText = false;
    setting.Auto_GenerateWordCountReport = false;
    setting.AutoCheckUpdate = false;
    setting.CheckTranslations = false;
    setting.UploadPasswordPrefix = "another.prefix.1234";
    setting.BackupsToKeep = 7;
    // Saves into the user's file, which GetDefault then reads back.
    ASSERT_TRUE(setting.SaveConfig().ok());

    const UparloSetting read = UparloSetting::GetDefault();
    EXPECT_EQ(read.Host, setting.Host);
    EXPECT_EQ(read.API_KEY, setting.API_KEY);
    EXPECT_EQ(read.TranslatorProvider, ETranslatorType::DeepL);
    EXPECT_TRUE(read.TranslateAll);
    EXPECT_FALSE(read.Auto_GatherText);
    EXPECT_FALSE(read.Auto_CompileText);
    EXPECT_FALSE(read.Auto_GenerateWordCountReport);
    EXPECT_FALSE(read.AutoCheckUpdate);
    EXPECT_FALSE(read.CheckTranslations);
    EXPECT_EQ(read.UploadPasswordPrefix, setting.UploadPasswordPrefix);
    EXPECT_EQ(read.BackupsToKeep, 7);

    // Stored in the engine's text form: booleans as True or False, the provider by its declared
    // name, and the count in decimal.
    const std::string text = engine.Project.Read(ConfigRelativePath());
    for (const char* line :
         {"[/Script/parlo.parloSetting]", "Host=http://127.0.0.1:8080", "TranslatorProvider=DeepL",
          "TranslateAll=True", "Auto_GatherText=False", "AutoCheckUpdate=False", "CheckTranslations=False",
          "UploadPasswordPrefix=another.prefix.1234", "BackupsToKeep=7"})
    {
        EXPECT_NE(text.find(line), std::string::npos) << line << " missing from\n" << text;
    }
}

TEST_F(SettingTest, ValuesWrittenByTheEditorAreReadWhateverTheirCaseOrEncoding)
{
    // The editor writes UTF-16LE with a byte-order mark as soon as a value is not ASCII.
    const std::string text = "[/Script/parlo.parloSetting]\r\nhost=https://\xC3\xBC.example\r\n"
                             "TranslatorProvider=Google\r\nTRANSLATEALL=true\r\nAuto_CompileText=False\r\n";
    // Keys in any case and a lower-case "true" are accepted. Auto_GatherText is absent from the
    // file, so it keeps its default of true.
    engine.Project.WriteBytes(ConfigRelativePath(), parlo::EncodeUtf16LeWithBom(text));

    const UparloSetting read = UparloSetting::GetDefault();
    EXPECT_EQ(read.Host, "https://\xC3\xBC.example");
    EXPECT_EQ(read.TranslatorProvider, ETranslatorType::Google);
    EXPECT_TRUE(read.TranslateAll);
    EXPECT_FALSE(read.Auto_CompileText);
    EXPECT_TRUE(read.Auto_GatherText);
}

// The shared project layer, written by ProjectWide saves.
std::string ProjectFile()
{
    return "Config/DefaultEngine.ini";
}

// A shared file as the editor and a team leave it: UTF-16LE with a byte-order mark, CR LF, comments,
// blank lines, a section written twice, Default*.ini prefixes, no line end after the last line.
const std::string kSharedFile =
    "; Engine settings of the team\r\n"
    "[/Script/Engine.Engine]\r\n"
    "+ActiveGameNameRedirects=(OldGameName=\"TP_Blank\",NewGameName=\"/Script/SampleGame\")\r\n"
    "\r\n"
    "[/Script/parlo.parloSetting]\r\n"
    "; where the service is\r\n"
    "+Host=https://old.example\r\n"
    "TranslateAll=True\r\n"
    "\r\n"
    "\r\n"
    "[/Script/EngineSettings.GameMapsSettings]\r\n"
    "GameDefaultMap=/Engine/Maps/Entry\r\n"
    "[/Script/parlo.parloSetting]\r\n"
    "-Host=https://old.example\r\n"
    "Auto_GatherText=False";

TEST_F(SettingTest, ProjectWideSavesChangeOnlyTheKeyAndKeepTheFilesEncodingAndLineEnds)
{
    engine.Project.WriteBytes(ProjectFile(), parlo::EncodeUtf16LeWithBom(kSharedFile));
    std::string error;
    // The key is given in lower case. It is written under its declared name, and "deepl" is stored
    // as the enum's declared name.
    ASSERT_TRUE(SaveparloSettingText(EparloSettingScope::ProjectWide, "host", "https://team.example", error))
        << error;
    ASSERT_TRUE(SaveparloSettingText(EparloSettingScope::ProjectWide, "TranslatorProvider", "deepl", error))
        << error;

    const std::string bytes = engine.Project.Read(ProjectFile());
    ASSERT_GE(bytes.size(), 2u);
    // The UTF-16LE byte-order mark is still the file's first two bytes after both saves.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::string text = parlo::DecodeTextFile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    std::string expected = kSharedFile;
    // The first Host line is replaced in place, losing its '+' prefix. 25 is the length of that
    // line without its line end.
    expected.replace(expected.find("+Host=https://old.example"), 25, "Host=https://team.example");
    // The later '-Host' line would clear the new value, so it is removed: 25 characters plus CR LF
    // makes 27.
    expected.erase(expected.find("-Host=https://old.example\r\n"), 27);
    // A key not yet in the file goes after the last key line of the first settings section, ahead
    // of the blank lines. 19 is the length of "TranslateAll=True" plus CR LF.
    expected.replace(expected.find("TranslateAll=True\r\n"), 19,
                     "TranslateAll=True\r\nTranslatorProvider=DeepL\r\n");
    EXPECT_EQ(text, expected);

    // The user's file was not touched, and the values read back from the shared one.
    EXPECT_FALSE(parlo::Files::Exists(UparloSetting::ConfigFilePath()));
    const UparloSetting read = UparloSetting::GetDefault();
    EXPECT_EQ(read.Host, "https://team.example");
    EXPECT_EQ(read.TranslatorProvider, ETranslatorType::DeepL);
    EXPECT_TRUE(read.TranslateAll);
    EXPECT_FALSE(read.Auto_GatherText);
}

struct EncodingCase
{
    const char* name;
    std::string before;     // the file's bytes
    const char* value;      // the Host saved
    // What the saved file must start with. For plain UTF-8 this is the unchanged start of the
    // file, because no byte-order mark may appear.
    std::string byteMarker; // what the saved file starts with
};

TEST_F(SettingTest, SavesKeepTheFilesEncoding)
{
    // Plain UTF-8 stays plain UTF-8 while the text is ASCII, and becomes UTF-16LE with a
    // byte-order mark once the text is not ASCII. UTF-8 with a mark stays UTF-8. UTF-16LE stays
    // UTF-16LE even for an ASCII value: the mark followed by "[A]" as three two-byte units, 8
    // bytes in all.
    const EncodingCase cases[] = {
        {"UTF-8, ASCII", "[A]\nB=1\n", "https://team.example", "[A]\nB=1\n"},
        {"UTF-8 turning non-ASCII", "[A]\nB=1\n", "https://\xC3\xBC.example", "\xFF\xFE"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[A]\nB=1\n", "https://\xC3\xBC.example",
         "\xEF\xBB\xBF[A]\n"},
        {"UTF-16LE, ASCII", "", "https://team.example", std::string("\xFF\xFE[\0A\0]\0", 8)},
    };
    // Taken by value, because the UTF-16LE case fills in its bytes below.
    for (EncodingCase c : cases)
    {
        SCOPED_TRACE(c.name);
        // The user's file of the case before would win over the shared one.
        parlo::Files::Delete(UparloSetting::ConfigFilePath());
        // An empty `before` marks the UTF-16LE case, whose bytes come from the encoder.
        if (c.before.empty())
        {
            const std::vector<uint8_t> utf16 = parlo::EncodeUtf16LeWithBom("[A]\nB=1\n");
            c.before.assign(utf16.begin(), utf16.end());
        }
        // ProjectWide is saved before User, so each read-back sees the layer just written. A
        // project value is never hidden by a user file from this case.
        for (const EparloSettingScope scope : {EparloSettingScope::ProjectWide, EparloSettingScope::User})
        {
            const std::string file = scope == EparloSettingScope::User ? ConfigRelativePath() : ProjectFile();
            engine.Project.WriteBytes(file, std::vector<uint8_t>(c.before.begin(), c.before.end()));
            std::string error;
            ASSERT_TRUE(SaveparloSettingText(scope, "Host", c.value, error)) << error;
            EXPECT_EQ(engine.Project.Read(file).substr(0, c.byteMarker.size()), c.byteMarker);
            EXPECT_EQ(UparloSetting::GetDefault().Host, c.value);
        }
    }
}

TEST_F(SettingTest, TheKeyIsNeverSavedProjectWide)
{
    const std::string before = "[/Script/parlo.parloSetting]\nHost=https://team.example\n";
    engine.Project.Write(ProjectFile(), before);
    std::string error;
    // Refused even though the key is given in lower case.
    EXPECT_FALSE(SaveparloSettingText(EparloSettingScope::ProjectWide, "api_key", "sk-live-secret", error));
    // The error explains the refusal, points to the user-scope command and to the environment
    // variable, and never repeats the value that was refused.
    EXPECT_NE(error.find("shared through source control, and a secret must not be committed"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("parlo settings set API_KEY -"), std::string::npos) << error;
    EXPECT_NE(error.find("PARLO_API_KEY"), std::string::npos) << error;
    EXPECT_EQ(error.find("sk-live-secret"), std::string::npos) << error;
    // Neither file is touched: the shared file keeps its bytes, and no user file is created.
    EXPECT_EQ(engine.Project.Read(ProjectFile()), before);
    EXPECT_FALSE(parlo::Files::Exists(UparloSetting::ConfigFilePath()));
}

TEST_F(SettingTest, AReadOnlyFileIsNeverReplacedAndTheMessageNamesIt)
{
    for (const EparloSettingScope scope : {EparloSettingScope::ProjectWide, EparloSettingScope::User})
    {
        const std::string file = scope == EparloSettingScope::User ? ConfigRelativePath() : ProjectFile();
        const std::string before = "[/Script/parlo.parloSetting]\nTranslateAll=False\n";
        const std::string path = engine.Project.Write(file, before);
        // Decided by the permission bits, so also when the test runs with rights that ignore them.
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        std::string error;
        EXPECT_FALSE(SaveparloSettingText(scope, "TranslateAll", "True", error));
        // The error names the file and suggests checking it out, which fits a file locked by
        // source control.
        EXPECT_NE(error.find(path + " is read-only"), std::string::npos) << error;
        EXPECT_NE(error.find("check it out"), std::string::npos) << error;
        if (scope == EparloSettingScope::User)
        {
            // A direct SaveConfig reports permission denied, and its message names the file.
            const parlo::Status saved = UparloSetting().SaveConfig();
            EXPECT_TRUE(saved.IsPermissionDenied());
            // The settings page's refusal is the file's, not the value's.
            const parlo::Status pageSaved = FparloSettingsPage().SetValueText("TranslateAll", "True");
            EXPECT_FALSE(pageSaved.ok());
            // The page's failure must not be InvalidArgument, which the page uses for a refused
            // value.
            EXPECT_NE(pageSaved.code(), parlo::StatusCode::InvalidArgument) << pageSaved.ToString();
            EXPECT_NE(saved.message().find(path + " is read-only"), std::string::npos) << saved.message();
        }
        chmod(path.c_str(), 0644);
        // A refused save leaves the file's bytes exactly as written.
        EXPECT_EQ(engine.Project.Read(file), before);
    }
}

TEST_F(SettingTest, ValuesOfTheWrongTypeKeepTheDefault)
{
    // Neither value can be read. No lower file layer exists here, so both keep their defaults.
    engine.Project.Write(ConfigRelativePath(),
                         "[/Script/parlo.parloSetting]\nTranslatorProvider=Yandex\nTranslateAll=maybe\n");
    const UparloSetting read = UparloSetting::GetDefault();
    EXPECT_EQ(read.TranslatorProvider, ETranslatorType::Auto);
    EXPECT_FALSE(read.TranslateAll);
}

TEST_F(SettingTest, SettingsAreReadAtEveryCallNotCached)
{
    EXPECT_FALSE(UparloSetting::GetDefault().TranslateAll);
    // Written straight to the file with no save call, yet the next GetDefault already sees it.
    engine.Project.Write(ConfigRelativePath(), "[/Script/parlo.parloSetting]\nTranslateAll=True\n");
    EXPECT_TRUE(UparloSetting::GetDefault().TranslateAll);
}

TEST_F(SettingTest, SavingKeepsTheRestOfTheEngineIni)
{
    // The file has a comment line, another section, an unknown key inside the plugin's section,
    // and a section after it. The save must keep all of them and replace only Host.
    engine.Project.Write(ConfigRelativePath(), "; user settings\n"
                                               "[/Script/UnrealEd.EditorPerProjectUserSettings]\n"
                                               "bDisplayDocumentationLink=False\n"
                                               "\n"
                                               "[/Script/parlo.parloSetting]\n"
                                               "Host=https://old.example\n"
                                               "CustomKey=kept\n"
                                               "\n"
                                               "[Core.Log]\n"
                                               "LogParlo=Verbose\n");
    FparloSettingsPage page;
    ASSERT_EQ(page.SetValueText("Host", "https://new.example"), parlo::Status::Ok());

    const std::string text = engine.Project.Read(ConfigRelativePath());
    for (const char* kept :
         {"; user settings", "[/Script/UnrealEd.EditorPerProjectUserSettings]",
          "bDisplayDocumentationLink=False", "CustomKey=kept", "[Core.Log]", "LogParlo=Verbose"})
    {
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " lost from\n" << text;
    }
    EXPECT_EQ(text.find("old.example"), std::string::npos);
    EXPECT_EQ(UparloSetting::GetDefault().Host, "https://new.example");
}

TEST_F(SettingTest, SavingKeepsTheFilesLineEndsAndWritesUtf16ForNonAsciiText)
{
    engine.Project.Write(ConfigRelativePath(), "[Other]\r\nA=1\r\n");
    FparloSettingsPage page;
    // The added line takes the file's CR LF line end.
    ASSERT_EQ(page.SetValueText("TranslateAll", "True"), parlo::Status::Ok());
    std::string text = engine.Project.Read(ConfigRelativePath());
    EXPECT_NE(text.find("TranslateAll=True\r\n"), std::string::npos) << text;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    {
        // The file starts with '[', so `at` is at least 1 here and `at - 1` stays in range.
        EXPECT_EQ(text[at - 1], '\r') << "bare line feed at " << at;
    }

    // A non-ASCII value turns the file into UTF-16LE with a byte-order mark. The TranslateAll
    // saved earlier survives the re-encoding.
    ASSERT_EQ(page.SetValueText("Host", "https://\xC3\xBC.example"), parlo::Status::Ok());
    text = engine.Project.Read(ConfigRelativePath());
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(0, 2), "\xFF\xFE") << "the editor's UTF-16LE with a byte-order mark";
    EXPECT_EQ(UparloSetting::GetDefault().Host, "https://\xC3\xBC.example");
    EXPECT_TRUE(UparloSetting::GetDefault().TranslateAll);
}

TEST_F(SettingTest, SavingRefusesAFileThatExistsButCannotBeRead)
{
    const std::string path = engine.Project.Write(ConfigRelativePath(), "[Other]\nA=1\n");
    engine.FileSystem.FailWhen(parlo::FileOp::Read, ConfigRelativePath(), EACCES);
    // Saving into a file that exists but cannot be read fails with PermissionDenied, naming the
    // path and the system's error text.
    EXPECT_EQ(UparloSetting().SaveConfig(),
              parlo::Status::PermissionDenied("Could not read " + path + ": Permission denied"));
    // No write is attempted at all, so the unread contents cannot be lost.
    EXPECT_TRUE(engine.FileSystem.Paths(parlo::FileOp::Write).empty());
    EXPECT_EQ(engine.Project.Read(ConfigRelativePath()), "[Other]\nA=1\n");
}

TEST_F(SettingTest, SettingsPageListsThePropertiesInDeclarationOrder)
{
    const std::vector<parlo::SettingsProperty> properties = FparloSettingsPage().Properties();
    const std::vector<std::string> expectedNames = {"Host",
                                                    "API_KEY",
                                                    "TranslatorProvider",
                                                    "TranslateAll",
                                                    "Auto_GatherText",
                                                    "Auto_CompileText",
                                                    "Auto_GenerateWordCountReport",
                                                    "AutoCheckUpdate",
                                                    "CheckTranslations",
                                                    "UploadPasswordPrefix",
                                                    "BackupsToKeep"};
    // Eleven properties in declaration order, all in one category. Only API_KEY is marked secret,
    // which is how the page knows to mask it.
    ASSERT_EQ(properties.size(), expectedNames.size());
    for (size_t i = 0; i < properties.size(); ++i)
    {
        EXPECT_EQ(properties[i].Name, expectedNames[i]);
        EXPECT_EQ(properties[i].Category, "Translate Setting");
        EXPECT_EQ(properties[i].bSecret, properties[i].Name == "API_KEY") << properties[i].Name;
    }
    EXPECT_EQ(properties[0].Type, "string");
    EXPECT_EQ(properties[2].Type, "ETranslatorType");
    EXPECT_EQ(properties[2].Description, "Set translator");
    // The provider's choices are the five enum names, in enum order. These are what an index from
    // 0 to 4 picks on the page.
    EXPECT_EQ(properties[2].EnumChoices,
              (std::vector<std::string>{"Auto", "Microsoft", "Google", "DeepL", "AWS"}));
    EXPECT_EQ(properties[3].Type, "bool");
    EXPECT_EQ(properties[3].Description, "Ignore existing translations and translate all again.");
    EXPECT_EQ(properties[6].Description,
              "Automatically execute the command to generate a word count report after translation.");
    // AutoCheckUpdate has no description.
    EXPECT_EQ(properties[7].Description, "");
    EXPECT_EQ(properties[10].Type, "int32");
    EXPECT_EQ(properties[8].Type, "bool");
}

struct PageWriteCase
{
    const char* property;
    const char* given;
    // When null, the page must refuse the value and keep the stored one.
    const char* stored; // nullptr: refused
};

TEST_F(SettingTest, SettingsPageChecksAndNormalisesWhatItSaves)
{
    // Property names match in any case. Booleans store True or False. The provider takes a name,
    // an index from 0 to 4, or the qualified enum name. Host needs http or https, a host, and no
    // trailing slash. The prefix must be non-empty ASCII, with spaces and punctuation allowed.
    // BackupsToKeep takes an integer from 1 to 1000, optionally signed with '+'. The key refuses a
    // line break, and an unknown property is refused.
    const PageWriteCase cases[] = {
        {"TranslateAll", "true", "True"},
        {"translateall", "0", "False"},
        {"Auto_GatherText", "yes", "True"},
        {"Auto_GatherText", "perhaps", nullptr},
        {"TranslatorProvider", "deepl", "DeepL"},
        {"TranslatorProvider", "4", "AWS"},
        {"TranslatorProvider", "ETranslatorType::Microsoft", "Microsoft"},
        {"TranslatorProvider", "5", nullptr},
        {"TranslatorProvider", "Yandex", nullptr},
        {"Host", "", nullptr},
        {"Host", "127.0.0.1:8080", nullptr},
        {"Auto_GatherText", "off", "False"},
        {"Auto_GatherText", "ON", "True"},
        {"Host", "https://service.example:8443", "https://service.example:8443"},
        {"Host", "https://service.example/", nullptr},
        {"Host", "ftp://service.example", nullptr},
        {"Host", "service.example", nullptr},
        {"UploadPasswordPrefix", "", nullptr},
        {"UploadPasswordPrefix", "caf\xC3\xA9", nullptr},
        {"UploadPasswordPrefix", "new prefix ~!", "new prefix ~!"},
        {"BackupsToKeep", "5", "5"},
        {"backupstokeep", "+1000", "1000"},
        {"BackupsToKeep", "1", "1"},
        {"BackupsToKeep", "0", nullptr},
        {"BackupsToKeep", "1001", nullptr},
        {"BackupsToKeep", "-3", nullptr},
        {"BackupsToKeep", "twenty", nullptr},
        {"BackupsToKeep", "2.5", nullptr},
        {"BackupsToKeep", "", nullptr},
        {"BackupsToKeep", "99999999999", nullptr},
        {"API_KEY", "line\nbreak", nullptr},
        {"NoSuchSetting", "1", nullptr},
    };
    // One page serves every case, so each case starts from the values earlier cases stored.
    FparloSettingsPage page;
    for (const PageWriteCase& c : cases)
    {
        // Read before the write, so a refusal can be shown to leave the stored value unchanged.
        const std::string before = page.GetValueText(c.property);
        const parlo::Status saved = page.SetValueText(c.property, c.given);
        if (c.stored == nullptr)
        {
            // Every refusal is InvalidArgument, with a message explaining it.
            EXPECT_EQ(saved.code(), parlo::StatusCode::InvalidArgument) << c.property << "=" << c.given;
            EXPECT_FALSE(saved.message().empty()) << c.property << "=" << c.given;
            EXPECT_EQ(page.GetValueText(c.property), before) << c.property << "=" << c.given;
        }
        else
        {
            EXPECT_TRUE(saved.ok()) << c.property << "=" << c.given << ": " << saved.ToString();
            EXPECT_EQ(page.GetValueText(c.property), c.stored) << c.property << "=" << c.given;
        }
    }
}

TEST_F(SettingTest, TheEnvironmentVariableReplacesTheStoredKeyWithoutBeingSaved)
{
    FparloSettingsPage page;
    std::string error;
    ASSERT_EQ(page.SetValueText("API_KEY", "stored-key"), parlo::Status::Ok());
    {
        // White space around the variable's value is removed before it is used as the key.
        ScopedApiKeyVariable fromEnvironment(std::string("  env-key\n"));
        const UparloSetting setting = UparloSetting::GetDefault();
        EXPECT_EQ(setting.API_KEY, "env-key");
        EXPECT_TRUE(setting.IsApiKeyFromEnvironment());
        // Saving while the variable is set must not write the environment's key into the file.
        ASSERT_TRUE(setting.SaveConfig().ok());
        EXPECT_EQ(engine.Project.Read(ConfigRelativePath()).find("env-key"), std::string::npos);
    }
    // Once the variable is restored to unset, the stored key is in effect again, so that save left
    // the stored key in place.
    const UparloSetting setting = UparloSetting::GetDefault();
    EXPECT_EQ(setting.API_KEY, "stored-key");
    EXPECT_FALSE(setting.IsApiKeyFromEnvironment());
}

TEST_F(SettingTest, AnEmptyEnvironmentVariableLeavesTheStoredKey)
{
    FparloSettingsPage page;
    ASSERT_EQ(page.SetValueText("API_KEY", "stored-key"), parlo::Status::Ok());
    // An empty variable does not override the stored key.
    ScopedApiKeyVariable empty(std::string(""));
    EXPECT_EQ(UparloSetting::GetDefault().API_KEY, "stored-key");
}

TEST_F(SettingTest, AFileHoldingTheKeyIsReadableByItsOwnerOnly)
{
    // Mode 0600 on POSIX, on Windows an access list for the user, SYSTEM and Administrators alone.
    using parlo::testing::OwnerOnlyProblem;
    FparloSettingsPage page;
    std::string error;
    // Saved first, so that the file exists before it holds a key.
    ASSERT_EQ(page.SetValueText("TranslateAll", "True"), parlo::Status::Ok());
    ASSERT_EQ(page.SetValueText("API_KEY", "secret-key"), parlo::Status::Ok());
    // OwnerOnlyProblem returns an empty text when the file is private.
    EXPECT_EQ(OwnerOnlyProblem(UparloSetting::ConfigFilePath()), "");

    // Another setting saved later keeps the file private while the key is in it.
    ASSERT_EQ(page.SetValueText("TranslateAll", "False"), parlo::Status::Ok());
    EXPECT_EQ(OwnerOnlyProblem(UparloSetting::ConfigFilePath()), "");

    // A full SaveConfig of every setting also keeps the file private.
    UparloSetting setting = UparloSetting::GetDefault();
    setting.Host = "https://other.example";
    ASSERT_TRUE(setting.SaveConfig().ok());
    EXPECT_EQ(OwnerOnlyProblem(UparloSetting::ConfigFilePath()), "");
}

TEST_F(SettingTest, TheKeyIsNeverLogged)
{
    FparloSettingsPage page;
    std::string error;
    ASSERT_EQ(page.SetValueText("API_KEY", "very-secret-key"), parlo::Status::Ok());
    // A refused value and a full save are included, so error messages are checked too.
    EXPECT_FALSE(page.SetValueText("Host", "nonsense").ok());
    UparloSetting setting = UparloSetting::GetDefault();
    ASSERT_TRUE(setting.SaveConfig().ok());
    page.Properties();
    page.GetValueText("API_KEY");
    EXPECT_FALSE(engine.Log->Contains("very-secret-key")) << engine.Log->Text();
}

// Not a test of the fixture: it needs no engine and no environment.
TEST(SettingMaskTest, MaskTellsNothingAboutTheValue)
{
    // An empty value stays empty. Any non-empty value becomes the same eight asterisks, so the
    // mask reveals neither the value nor its length.
    EXPECT_EQ(MaskSecret(""), "");
    EXPECT_EQ(MaskSecret("a"), "********");
    EXPECT_EQ(MaskSecret("a-much-longer-subscription-key"), "********");
}

} // namespace

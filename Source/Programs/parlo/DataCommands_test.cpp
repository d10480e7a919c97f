// The settings and manifest-keys commands, run as a user runs them: the built parlo program on a
// temporary project.

#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{

using parlo::testing::TempProject;

struct CommandResult
{
    int ExitCode = -1;
    std::string Output; // standard output and standard error together
};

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
    std::string command = input + " " + environment + " " + Quote(PARLO_BINARY_DIR "/bin/parlo");
    for (const std::string& arg : args)
    {
        command += " " + Quote(arg);
    }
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
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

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
          "AutoCheckUpdate = True", "UploadPasswordPrefix = parlo.upload.v1.key", "type: bool",
          "BackupsToKeep = 20  (default)", "type: int32"})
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
        EXPECT_NE(result.Output.find("********"), std::string::npos) << result.Output;
    }
    const std::string file = project.File(SettingsRelativePath());
    EXPECT_NE(project.Read(SettingsRelativePath()).find("API_KEY=" + key), std::string::npos);
    struct stat info
    {
    };
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // From standard input, so that the key stays out of the command line.
    const CommandResult piped = RunParlo({"settings", "set", "API_KEY", "-", "--project", project.Path()},
                                         "env -u PARLO_API_KEY", "printf 'from-stdin\\r\\n' |");
    EXPECT_EQ(piped.ExitCode, 0) << piped.Output;
    EXPECT_EQ(piped.Output.find("from-stdin"), std::string::npos) << piped.Output;
    EXPECT_NE(project.Read(SettingsRelativePath()).find("API_KEY=from-stdin\n"), std::string::npos);

    const CommandResult overridden =
        RunParlo({"settings", "get", "API_KEY", "--project", project.Path()}, "env PARLO_API_KEY=env-key");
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
    const CommandResult noProject = RunParlo({"settings", "--project", project.File("Config")});
    EXPECT_EQ(noProject.ExitCode, 2) << noProject.Output;

    const CommandResult help = RunParlo({"settings", "--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_NE(help.Output.find("usage: parlo settings"), std::string::npos);
}

TEST(ManifestKeysCommandTest, PrintsTheKeysOneALineInDocumentOrder)
{
    TempProject project;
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
    const CommandResult empty = RunParlo({"manifest-keys", "--project", project.Path()});
    EXPECT_EQ(empty.ExitCode, 0);
    EXPECT_NE(empty.Output.find("keys inside namespaces are not listed"), std::string::npos) << empty.Output;
    EXPECT_EQ(empty.Output.find("Deep"), std::string::npos) << empty.Output;
}

} // namespace

#include "EngineLayer/Headless/HeadlessCommandletLauncher.h"

#include "EngineLayer/Headless/PosixProcessLauncher.h"
#include "EngineLayer/Testing/CapturingLogSink.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace parlo
{
namespace
{

using testing::TempProject;

// Everything the process printed until it ended.
std::string ReadAll(IProcess& process)
{
    std::string output;
    for (;;)
    {
        const std::string chunk = process.ReadPipe(5.0);
        output += chunk;
        if (chunk.empty() && !process.IsRunning())
        {
            return output + process.ReadPipe(0.0);
        }
    }
}

TEST(HeadlessCommandletLauncherTest, WithAnEngineRunsItsEditorBinaryWithTheCommandLine)
{
    TempProject project("My Game");
    PosixProcessLauncher processes;
    const ProjectPaths paths = project.Paths("/opt/UE_4.26/Engine");
    HeadlessCommandletLauncher launcher(processes, paths, "/usr/bin/parlo");
    EXPECT_EQ(launcher.Program(), "/opt/UE_4.26/Engine/Binaries/Linux/UE4Editor");
    const std::string script = project.Path() + "Config/Localization/Game_Gather.ini";
    EXPECT_EQ(launcher.Arguments(script, true),
              (std::vector<std::string>{paths.ProjectFilePath, "-run=GatherText", "-config=" + script,
                                        "-unattended", "-nopause", "-EnableSCC", "-DisableSCCSubmit"}));
    EXPECT_EQ(launcher.Arguments(script, false).front(), "-run=GatherText");
}

TEST(HeadlessCommandletLauncherTest, WithoutAnEngineRunsTheParloCommandletRunner)
{
    TempProject project;
    PosixProcessLauncher processes;
    HeadlessCommandletLauncher launcher(processes, project.Paths(), "/usr/bin/parlo");
    EXPECT_EQ(launcher.Program(), "/usr/bin/parlo");
    const auto arguments = launcher.Arguments("/p/Config/Localization/Game_Compile.ini", true);
    ASSERT_EQ(arguments.size(), 8u);
    EXPECT_EQ(arguments[0], "commandlet");
    EXPECT_EQ(arguments[1], project.Paths().ProjectFilePath);
    EXPECT_EQ(arguments[3], "-config=/p/Config/Localization/Game_Compile.ini");

    // The default program is this very executable.
    HeadlessCommandletLauncher self(processes, project.Paths());
    EXPECT_EQ(self.Program(), CurrentExecutablePath());
    EXPECT_FALSE(self.Program().empty());
}

TEST(EditorCommandLineBinaryTest, AcceptsTheEngineFolderOrTheInstallationAboveIt)
{
    TempProject install;
    install.Write("UE/Engine/Binaries/Linux/UE4Editor", "");
    EXPECT_EQ(EditorCommandLineBinary(install.File("UE/Engine")),
              install.File("UE/Engine/Binaries/Linux/UE4Editor"));
    EXPECT_EQ(EditorCommandLineBinary(install.File("UE")),
              install.File("UE/Engine/Binaries/Linux/UE4Editor"));
}

// A stand-in engine binary prints each argument on its own line and exits with 3: the arguments
// arrive one by one (a path with spaces stays whole, nothing is interpreted by a shell).
TEST(HeadlessCommandletLauncherTest, StartsTheProcessWithAnArgumentVectorAndReportsItsExitCode)
{
    TempProject project("Game With Spaces");
    const std::string binary =
        project.Write("Engine/Binaries/Linux/UE4Editor",
                      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\nexit 3\n");
    ASSERT_EQ(::chmod(binary.c_str(), 0755), 0);
    PosixProcessLauncher processes;
    HeadlessCommandletLauncher launcher(processes, project.Paths(project.File("Engine")));
    const std::string script = project.Path() + "Config/Localization/Game_Gather.ini; echo injected";
    std::shared_ptr<IProcess> process = launcher.Execute(script, true);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(ReadAll(*process), project.Paths().ProjectFilePath + "\n-run=GatherText\n-config=" + script +
                                     "\n-unattended\n-nopause\n-EnableSCC\n-DisableSCCSubmit\n");
    EXPECT_EQ(process->GetReturnCode(), 3);
}

TEST(HeadlessCommandletLauncherTest, MissingBinaryDoesNotStartAndWarns)
{
    TempProject project;
    PosixProcessLauncher processes;
    HeadlessCommandletLauncher launcher(processes, project.Paths(project.File("NoEngine")));
    testing::ScopedLogCapture log;
    EXPECT_EQ(launcher.Execute(project.Path() + "Config/Localization/Game_Gather.ini", true), nullptr);
    ASSERT_EQ(log->Lines().size(), 1u);
    EXPECT_EQ(log->Lines()[0].Verbosity, LogVerbosity::Warning);
    EXPECT_TRUE(log->Contains("UE4Editor")) << log->Text();
}

} // namespace
} // namespace parlo

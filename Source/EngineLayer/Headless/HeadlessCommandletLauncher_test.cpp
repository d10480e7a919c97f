/*
 * Tests how the headless commandlet launcher chooses the program it runs, builds that program's
 * argument vector and starts it as a process. When an engine folder is given, the program is the
 * editor's command-line binary below that folder. Without an engine folder it is a runner
 * executable, which gets a leading "commandlet" argument and defaults to the running test program
 * itself. The platform block at the top picks the process launcher and the binary's relative path
 * that every test uses. Each of the two process-start tests runs on one platform only.
 */
#include "EngineLayer/Headless/HeadlessCommandletLauncher.h"

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Headless/Testing/ArgvRecorder.h"
#include "EngineLayer/Testing/CapturingLogSink.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#if defined(_WIN32)
#include "EngineLayer/Headless/WindowsProcessLauncher.h"

#include <chrono>
#include <random>
#include <thread>
#else
#include "EngineLayer/Headless/PosixProcessLauncher.h"

#include <sys/stat.h>
#endif

namespace parlo
{
namespace
{

using testing::ReadUntilEnd;
using testing::TempProject;

#if defined(_WIN32)
using SystemProcessLauncher = WindowsProcessLauncher;
// The editor's command-line binary below the engine's "Engine" folder.
constexpr const char* EditorBinary = "Binaries/Win64/UE4Editor-Cmd.exe";
#else
using SystemProcessLauncher = PosixProcessLauncher;
// Relative to the engine's "Engine" folder, as on the Windows branch; the POSIX start test writes
// its script at this same path below a project-local Engine folder.
constexpr const char* EditorBinary = "Binaries/Linux/UE4Editor";
#endif

// The engine path is only joined as text and is not required to exist, since Program and Arguments
// are checked without starting anything.
TEST(HeadlessCommandletLauncherTest, WithAnEngineRunsItsEditorBinaryWithTheCommandLine)
{
    TempProject project("My Game");
    SystemProcessLauncher processes;
    const ProjectPaths paths = project.Paths("/opt/UE_4.26/Engine");
    HeadlessCommandletLauncher launcher(processes, paths, "/usr/bin/parlo");
    // The launcher inserts a '/' between the engine folder and the binary's relative path.
    EXPECT_EQ(launcher.Program(), std::string("/opt/UE_4.26/Engine/") + EditorBinary);
    const std::string script = project.Path() + "Config/Localization/Game_Gather.ini";
    // With the second argument true, the project file path comes first and is followed by six
    // fixed commandlet switches, seven entries in all.
    EXPECT_EQ(launcher.Arguments(script, true),
              (std::vector<std::string>{paths.ProjectFilePath, "-run=GatherText", "-config=" + script,
                                        "-unattended", "-nopause", "-EnableSCC", "-DisableSCCSubmit"}));
    // With false, the vector starts at "-run=GatherText", so the project file path is left out.
    EXPECT_EQ(launcher.Arguments(script, false).front(), "-run=GatherText");
}

// With no engine folder, the runner path passed to the constructor becomes the program as given.
TEST(HeadlessCommandletLauncherTest, WithoutAnEngineRunsTheParloCommandletRunner)
{
    TempProject project;
    SystemProcessLauncher processes;
    HeadlessCommandletLauncher launcher(processes, project.Paths(), "/usr/bin/parlo");
    EXPECT_EQ(launcher.Program(), "/usr/bin/parlo");
    const auto arguments = launcher.Arguments("/p/Config/Localization/Game_Compile.ini", true);
    // Eight entries, one more than the seven of the editor form.
    ASSERT_EQ(arguments.size(), 8u);
    EXPECT_EQ(arguments[0], "commandlet");
    EXPECT_EQ(arguments[1], project.Paths().ProjectFilePath);
    EXPECT_EQ(arguments[3], "-config=/p/Config/Localization/Game_Compile.ini");

    // The default program is this very executable: a full path in '/' form to the test program.
    HeadlessCommandletLauncher self(processes, project.Paths());
    const std::string program = CurrentExecutablePath();
    EXPECT_EQ(self.Program(), program);
    EXPECT_TRUE(Paths::IsAbsolute(program)) << program;
    EXPECT_EQ(program.find('\\'), std::string::npos) << program;
    // rfind(prefix, 0) == 0 is a prefix test, so this checks that the file name after the last '/'
    // starts with the test binary's name.
    EXPECT_EQ(program.substr(program.rfind('/') + 1).rfind("EngineHeadless_tests", 0), 0u) << program;
    EXPECT_TRUE(Files::Exists(program)) << program;
}

// EditorCommandLineBinary and FindEngineFolder accept either the "Engine" folder itself or the
// installation folder that holds it. The folder name has a space and non-ASCII bytes, so the paths
// cannot pass as plain ASCII.
TEST(EditorCommandLineBinaryTest, AcceptsTheEngineFolderOrTheInstallationAboveIt)
{
    TempProject install;
    // Write creates an empty file at the binary's path; for this lookup the file only has to
    // exist.
    const std::string binary = install.Write(std::string("UE \xC3\xBC/Engine/") + EditorBinary, "");
    EXPECT_EQ(EditorCommandLineBinary(install.File("UE \xC3\xBC/Engine")), binary);
    EXPECT_EQ(EditorCommandLineBinary(install.File("UE \xC3\xBC")), binary);
    std::vector<std::string> tried;
    // FindEngineFolder returns the folder with a trailing '/'. It also fills `tried`, which this
    // test does not inspect.
    EXPECT_EQ(FindEngineFolder(install.File("UE \xC3\xBC"), tried), install.File("UE \xC3\xBC/Engine/"));
}

#if !defined(_WIN32)
// A stand-in engine binary prints each argument on its own line and exits with 3: the arguments
// arrive one by one (a path with spaces stays whole, nothing is interpreted by a shell).
TEST(HeadlessCommandletLauncherTest, StartsTheProcessWithAnArgumentVectorAndReportsItsExitCode)
{
    // The project folder name contains spaces, so the project file argument has spaces too.
    TempProject project("Game With Spaces");
    const std::string binary =
        project.Write("Engine/Binaries/Linux/UE4Editor",
                      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\nexit 3\n");
    // Without the execute bit the process could not start, and Execute would return no process.
    ASSERT_EQ(::chmod(binary.c_str(), 0755), 0);
    PosixProcessLauncher processes;
    HeadlessCommandletLauncher launcher(processes, project.Paths(project.File("Engine")));
    // The "; echo injected" suffix must come back as part of the -config argument. That shows no
    // shell ever parsed the command line.
    const std::string script = project.Path() + "Config/Localization/Game_Gather.ini; echo injected";
    std::shared_ptr<IProcess> process = launcher.Execute(script, true);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(ReadUntilEnd(*process), project.Paths().ProjectFilePath + "\n-run=GatherText\n-config=" + script +
                                     "\n-unattended\n-nopause\n-EnableSCC\n-DisableSCCSubmit\n");
    // GetReturnCode reports the script's own "exit 3", not a status the launcher makes up.
    EXPECT_EQ(process->GetReturnCode(), 3);
}
#endif

#if defined(_WIN32)
// The stand-in editor binary (parloArgvRecorder) where engines are installed, under a path with
// spaces; the project and the script named with spaces and a non-ASCII letter: the binary receives
// exactly the argument vector Arguments gives.
TEST(HeadlessCommandletLauncherTest, StartsTheEditorBinaryUnderProgramFilesWithTheArgumentsIntact)
{
    TempProject project("Spiel mit Leerzeichen \xC3\xA4");
    // The process id plus a random number keep concurrent or leftover runs from sharing the same
    // install folder.
    const std::string unique = std::to_string(Files::ProcessId()) + "-" + std::to_string(std::random_device{}() % 1000000u);
    std::string install = "C:/Program Files/parlo tests " + unique + "/";
    const std::string engineBelow = "UE 4.26/Engine/";
    // Creating a folder under Program Files can fail without the needed rights. In that case the
    // install moves into the temporary project, still under a name with spaces.
    if (!Files::MakeDirectories(install + engineBelow + "Binaries/Win64"))
    {
        std::printf("[   NOTE   ] %s cannot be made here: the engine goes to a temporary folder with spaces\n",
                    install.c_str());
        install = project.File("parlo tests " + unique + "/");
        ASSERT_TRUE(Files::MakeDirectories(install + engineBelow + "Binaries/Win64")) << install;
    }
    // Declared after `install` is final and before anything is copied into it, so the folder is
    // removed however the test ends from here on.
    struct RemoveAfterwards
    {
        std::string Folder;
        ~RemoveAfterwards()
        {
            // The binary may stay in use for a moment after its process has ended.
            for (int attempt = 0; attempt < 50 && !Files::DeleteTree(Folder); ++attempt)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            EXPECT_FALSE(Files::DirectoryExists(Folder)) << Folder;
        }
    } removeAfterwards{install};
    const std::string engine = install + engineBelow;
    // ArgvRecorderPath names the helper binary that is copied in as the editor binary; its output
    // is parsed by RecordedArguments below.
    ASSERT_TRUE(Files::CopyFile(testing::ArgvRecorderPath(), engine + EditorBinary));

    SystemProcessLauncher processes;
    HeadlessCommandletLauncher launcher(processes, project.Paths(engine));
    EXPECT_EQ(launcher.Program(), engine + EditorBinary);
    const std::string script = project.Path() + "Config/Localization/Spiel Gather \xC3\xA4.ini";
    std::shared_ptr<IProcess> process = launcher.Execute(script, true);
    ASSERT_NE(process, nullptr);
    std::string argv0 = launcher.Program();
    // The recorded argv[0] uses backslashes, while Program() uses '/', so the expected first entry
    // is converted here.
    std::replace(argv0.begin(), argv0.end(), '/', '\\');
    EXPECT_EQ(testing::RecordedArguments(ReadUntilEnd(*process)),
              (std::vector<std::string>{argv0, project.Paths().ProjectFilePath, "-run=GatherText",
                                        "-config=" + script, "-unattended", "-nopause", "-EnableSCC",
                                        "-DisableSCCSubmit"}));
    EXPECT_EQ(process->GetReturnCode(), 0);
}
#endif

// The engine folder is a path that was never created, so no editor binary can exist under it.
TEST(HeadlessCommandletLauncherTest, MissingBinaryDoesNotStartAndWarns)
{
    TempProject project;
    SystemProcessLauncher processes;
    HeadlessCommandletLauncher launcher(processes, project.Paths(project.File("NoEngine")));
    testing::ScopedLogCapture log;
    EXPECT_EQ(launcher.Execute(project.Path() + "Config/Localization/Game_Gather.ini", true), nullptr);
    // Exactly one log line, a warning that names the missing binary.
    ASSERT_EQ(log->Lines().size(), 1u);
    EXPECT_EQ(log->Lines()[0].Verbosity, LogVerbosity::Warning);
    EXPECT_TRUE(log->Contains("UE4Editor")) << log->Text();
}

} // namespace
} // namespace parlo

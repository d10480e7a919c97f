/*
 * Each test starts a real program through PosixProcessLauncher, drains its single output pipe with
 * ReadUntilEnd, and checks what IsRunning and GetReturnCode report afterwards. The missing-program
 * test instead compares the whole Status for each way a start can fail.
 */
#include "EngineLayer/Headless/PosixProcessLauncher.h"

#include "EngineLayer/Testing/ProcessOutput.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace parlo
{
namespace
{

using testing::ReadUntilEnd;

TEST(PosixProcessLauncherTest, OutputAndErrorShareOnePipeAndTheExitCodeIsReported)
{
    PosixProcessLauncher launcher;
    // ExecChild points standard output and standard error at the same pipe end, so the two echoes
    // arrive in the order written, "out\n" then "err\n". Exit 7 comes back through WEXITSTATUS.
    Result<std::unique_ptr<IProcess>> started =
        launcher.Start("/bin/sh", {"-c", "echo out; echo err >&2; exit 7"});
    ASSERT_TRUE(started) << started.status().ToString();
    IProcess* process = started->get();
    EXPECT_EQ(ReadUntilEnd(*process), "out\nerr\n");
    EXPECT_FALSE(process->IsRunning());
    EXPECT_EQ(process->GetReturnCode(), 7);
}

TEST(PosixProcessLauncherTest, ArgumentsArePassedAsTheyAreWithoutAShell)
{
    PosixProcessLauncher launcher;
    const std::vector<std::string> arguments = {"a b", "$(echo injected)", "; ls", "\"quoted\"", ""};
    // The bare name "printf" is found on PATH by ResolveProgram. The arguments go to execve
    // untouched, so nothing is expanded, and printf repeats its format once per argument: five
    // arguments give five bracketed lines, the empty one giving "[]".
    Result<std::unique_ptr<IProcess>> started = launcher.Start(
        "printf", {"[%s]\\n", arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]});
    ASSERT_TRUE(started) << started.status().ToString();
    IProcess* process = started->get();
    EXPECT_EQ(ReadUntilEnd(*process), "[a b]\n[$(echo injected)]\n[; ls]\n[\"quoted\"]\n[]\n");
    EXPECT_EQ(process->GetReturnCode(), 0);
}

TEST(PosixProcessLauncherTest, LargeOutputIsReadWithoutBlockingTheChild)
{
    PosixProcessLauncher launcher;
    // A million bytes needs at least 16 reads of ReadPipe's 65536-byte buffer (1000000 / 65536 is
    // about 15.3).
    Result<std::unique_ptr<IProcess>> started =
        launcher.Start("/bin/sh", {"-c", "head -c 1000000 /dev/zero"});
    ASSERT_TRUE(started) << started.status().ToString();
    IProcess* process = started->get();
    EXPECT_EQ(ReadUntilEnd(*process).size(), 1000000u);
    EXPECT_EQ(process->GetReturnCode(), 0);
}

TEST(PosixProcessLauncherTest, KilledProcessReportsOneHundredTwentyEightPlusTheSignal)
{
    PosixProcessLauncher launcher;
    // The shell kills itself with signal 9, so Reap takes the WIFSIGNALED branch: 128 + 9 = 137.
    Result<std::unique_ptr<IProcess>> started = launcher.Start("/bin/sh", {"-c", "kill -9 $$"});
    ASSERT_TRUE(started) << started.status().ToString();
    IProcess* process = started->get();
    ReadUntilEnd(*process);
    EXPECT_EQ(process->GetReturnCode(), 128 + 9);
}

TEST(PosixProcessLauncherTest, ChildReadsNothingFromTheHostsInput)
{
    PosixProcessLauncher launcher;
    Result<std::unique_ptr<IProcess>> started =
        launcher.Start("/bin/cat", {}); // ends at once: its input is /dev/null
    ASSERT_TRUE(started) << started.status().ToString();
    IProcess* process = started->get();
    EXPECT_EQ(ReadUntilEnd(*process), "");
    EXPECT_EQ(process->GetReturnCode(), 0);
}

TEST(PosixProcessLauncherTest, MissingProgramDoesNotStart)
{
    PosixProcessLauncher launcher;
    testing::TempDir dir;
    const std::string notExecutable = dir.Write("notes.txt", "not a program\n");
    const std::string notAProgram = dir.Write("data.bin", "not a program either\n");
    // Owner read and write only, so access with X_OK fails with EACCES (PermissionDenied). The
    // second file may be run, but its text is no program, so execve fails with ENOEXEC, which
    // comes back over the failure pipe.
    std::filesystem::permissions(notExecutable,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::permissions(notAProgram, std::filesystem::perms::owner_all);
    const std::pair<std::string, Status> cases[] = {
        {"/no/such/UE4Editor", Status::NotFound("/no/such/UE4Editor: No such file or directory")},
        {"no-such-program-parlo", Status::NotFound("no-such-program-parlo: No such file or directory")},
        {notExecutable, Status::PermissionDenied(notExecutable + ": Permission denied")},
        {notAProgram, Status::IoError(notAProgram + ": Exec format error")},
        {"", Status::InvalidArgument("no program to start")},
    };
    for (const auto& [program, expected] : cases)
    {
        // The code and the message are both compared. The empty name is refused before any lookup.
        EXPECT_EQ(launcher.Start(program, {}).status(), expected) << program;
    }
}

TEST(PosixProcessLauncherTest, ReadPipeGivesNothingWhileTheChildIsQuietThenItsOutput)
{
    PosixProcessLauncher launcher;
    Result<std::unique_ptr<IProcess>> started = launcher.Start("/bin/sh", {"-c", "sleep 1; echo late"});
    ASSERT_TRUE(started) << started.status().ToString();
    IProcess* process = started->get();
    // A timeout of 0 makes poll return at once. The child is still in its sleep, so waitpid with
    // WNOHANG does not reap it and no code is known yet.
    EXPECT_EQ(process->ReadPipe(0.0), "");
    EXPECT_TRUE(process->IsRunning());
    EXPECT_EQ(process->GetReturnCode(), std::nullopt);
    EXPECT_EQ(ReadUntilEnd(*process), "late\n");
    EXPECT_EQ(process->GetReturnCode(), 0);
}

} // namespace
} // namespace parlo

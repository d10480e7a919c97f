#include "EngineLayer/Headless/PosixProcessLauncher.h"

#include <gtest/gtest.h>

namespace parlo
{
namespace
{

// Reads until the process has ended and its pipe is empty, blocking on the pipe between reads.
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

TEST(PosixProcessLauncherTest, OutputAndErrorShareOnePipeAndTheExitCodeIsReported)
{
    PosixProcessLauncher launcher;
    std::string error;
    auto process = launcher.Start("/bin/sh", {"-c", "echo out; echo err >&2; exit 7"}, error);
    ASSERT_NE(process, nullptr) << error;
    EXPECT_EQ(ReadAll(*process), "out\nerr\n");
    EXPECT_FALSE(process->IsRunning());
    EXPECT_EQ(process->GetReturnCode(), 7);
}

TEST(PosixProcessLauncherTest, ArgumentsArePassedAsTheyAreWithoutAShell)
{
    PosixProcessLauncher launcher;
    std::string error;
    const std::vector<std::string> arguments = {"a b", "$(echo injected)", "; ls", "\"quoted\"", ""};
    auto process = launcher.Start(
        "printf", {"[%s]\\n", arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]}, error);
    ASSERT_NE(process, nullptr) << error;
    EXPECT_EQ(ReadAll(*process), "[a b]\n[$(echo injected)]\n[; ls]\n[\"quoted\"]\n[]\n");
    EXPECT_EQ(process->GetReturnCode(), 0);
}

TEST(PosixProcessLauncherTest, LargeOutputIsReadWithoutBlockingTheChild)
{
    PosixProcessLauncher launcher;
    std::string error;
    auto process = launcher.Start("/bin/sh", {"-c", "head -c 1000000 /dev/zero"}, error);
    ASSERT_NE(process, nullptr) << error;
    EXPECT_EQ(ReadAll(*process).size(), 1000000u);
    EXPECT_EQ(process->GetReturnCode(), 0);
}

TEST(PosixProcessLauncherTest, KilledProcessReportsOneHundredTwentyEightPlusTheSignal)
{
    PosixProcessLauncher launcher;
    std::string error;
    auto process = launcher.Start("/bin/sh", {"-c", "kill -9 $$"}, error);
    ASSERT_NE(process, nullptr) << error;
    ReadAll(*process);
    EXPECT_EQ(process->GetReturnCode(), 128 + 9);
}

TEST(PosixProcessLauncherTest, ChildReadsNothingFromTheHostsInput)
{
    PosixProcessLauncher launcher;
    std::string error;
    auto process = launcher.Start("/bin/cat", {}, error); // ends at once: its input is /dev/null
    ASSERT_NE(process, nullptr) << error;
    EXPECT_EQ(ReadAll(*process), "");
    EXPECT_EQ(process->GetReturnCode(), 0);
}

TEST(PosixProcessLauncherTest, MissingProgramDoesNotStart)
{
    PosixProcessLauncher launcher;
    for (const char* program : {"/no/such/UE4Editor", "no-such-program-parlo", "/etc/hostname", ""})
    {
        std::string error;
        EXPECT_EQ(launcher.Start(program, {}, error), nullptr) << program;
        EXPECT_FALSE(error.empty()) << program;
    }
}

TEST(PosixProcessLauncherTest, ReadPipeGivesNothingWhileTheChildIsQuietThenItsOutput)
{
    PosixProcessLauncher launcher;
    std::string error;
    auto process = launcher.Start("/bin/sh", {"-c", "sleep 1; echo late"}, error);
    ASSERT_NE(process, nullptr) << error;
    EXPECT_EQ(process->ReadPipe(0.0), "");
    EXPECT_TRUE(process->IsRunning());
    EXPECT_EQ(process->GetReturnCode(), std::nullopt);
    EXPECT_EQ(ReadAll(*process), "late\n");
    EXPECT_EQ(process->GetReturnCode(), 0);
}

} // namespace
} // namespace parlo

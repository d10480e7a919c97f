#include "EngineLayer/Headless/WindowsProcessLauncher.h"

#include "EngineLayer/Core/PlatformWindows.h"
#include "EngineLayer/Headless/Testing/ArgvRecorder.h"
#include "EngineLayer/Headless/WindowsProcessLauncherQuoting.h"
#include "EngineLayer/Testing/TempDir.h"

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

namespace parlo
{
namespace
{

using testing::ArgvRecorderPath;
using testing::ReadUntilEnd;
using testing::RecordedArguments;

// Arguments the command line must carry through unchanged. (In the raw strings a backslash is a
// backslash.)
const std::vector<std::string> TrickyArguments = {
    R"(plain)",
    R"()",
    R"(two words)",
    "tab\there",
    R"(say "hi")",
    R"(")",
    R"(C:\dir\)",
    R"(C:\Program Files\)",
    R"(C:\Program Files\\)",
    R"(a\"b)",
    R"(a\\"b)",
    R"(a\b c)",
    R"(\\server\share\)",
    "Spiel mit \xC3\xBC und \xE6\x97\xA5\xE6\x9C\xAC",
    R"(-config=C:/My Project/Config/Localization/Game_Gather.ini)",
    R"(%PATH% & echo injected | more)",
    R"(  leading and trailing  )",
};

// The recorder's path as the launcher passes it on as argv[0].
std::string NativeArgv0(std::string program)
{
    std::replace(program.begin(), program.end(), '/', '\\');
    return program;
}

// The recorder's recording of `arguments`, argv[0] left out; its exit code must be 0.
std::vector<std::string> Recorded(WindowsProcessLauncher& launcher, const std::vector<std::string>& arguments)
{
    Result<std::unique_ptr<IProcess>> started = launcher.Start(ArgvRecorderPath(), arguments);
    if (!started)
    {
        ADD_FAILURE() << started.status().ToString();
        return {};
    }
    std::vector<std::string> recorded = RecordedArguments(ReadUntilEnd(**started));
    EXPECT_EQ((*started)->GetReturnCode(), 0);
    EXPECT_FALSE(recorded.empty());
    if (!recorded.empty())
    {
        EXPECT_EQ(recorded.front(), NativeArgv0(ArgvRecorderPath()));
        recorded.erase(recorded.begin());
    }
    return recorded;
}

// The system's own splitting of a quoted command line, argv[0] left out.
std::vector<std::string> SplitBySystem(const std::string& commandLine)
{
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(windows::Wide(commandLine).c_str(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; split != nullptr && i < count; ++i)
    {
        arguments.push_back(windows::Utf8(split[i]));
    }
    ::LocalFree(split);
    return arguments;
}

// A handle to the process with the id a child wrote on its first line.
HANDLE OpenProcessOnFirstLine(const std::string& output)
{
    const DWORD id = static_cast<DWORD>(std::stoul(output.substr(0, output.find('\n'))));
    return ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
}

// Reads from `process` until a whole line has come.
std::string ReadLine(IProcess& process)
{
    std::string line;
    while (line.find('\n') == std::string::npos)
    {
        const std::string chunk = process.ReadPipe(5.0);
        if (chunk.empty() && !process.IsRunning())
        {
            break;
        }
        line += chunk;
    }
    return line;
}

TEST(WindowsProcessLauncherTest, TheChildsRuntimeSplitsTheCommandLineBackIntoTheArgumentVector)
{
    // The system's splitter first, in this process; then the child's runtime.
    EXPECT_EQ(SplitBySystem(QuoteWindowsCommandLine("C:\\Program Files\\x.exe", TrickyArguments)), TrickyArguments);
    for (const std::string& argument : TrickyArguments)
    {
        EXPECT_EQ(SplitBySystem(QuoteWindowsCommandLine("x.exe", {argument})), std::vector<std::string>{argument})
            << argument;
    }

    WindowsProcessLauncher launcher;
    EXPECT_EQ(Recorded(launcher, TrickyArguments), TrickyArguments);
    for (const std::string& argument : TrickyArguments)
    {
        EXPECT_EQ(Recorded(launcher, {argument}), std::vector<std::string>{argument}) << argument;
    }
    EXPECT_EQ(Recorded(launcher, {}), std::vector<std::string>{});
}

TEST(WindowsProcessLauncherTest, OutputAndErrorShareOnePipeAndTheExitCodeIsReported)
{
    WindowsProcessLauncher launcher;
    for (const int code : {0, 7, 300})
    {
        Result<std::unique_ptr<IProcess>> started = launcher.Start(
            ArgvRecorderPath(), {"parlo-recorder:print", "out\n", "err\n", std::to_string(code)});
        ASSERT_TRUE(started) << started.status().ToString();
        IProcess& process = **started;
        EXPECT_EQ(ReadUntilEnd(process), "out\nerr\n");
        EXPECT_FALSE(process.IsRunning());
        EXPECT_EQ(process.GetReturnCode(), code);
        EXPECT_EQ(process.ReadPipe(0.0), ""); // the end of the pipe, at once
    }
}

TEST(WindowsProcessLauncherTest, LargeOutputIsReadWithoutBlockingTheChild)
{
    WindowsProcessLauncher launcher;
    Result<std::unique_ptr<IProcess>> started = launcher.Start(ArgvRecorderPath(), {"parlo-recorder:bulk", "1000000"});
    ASSERT_TRUE(started) << started.status().ToString();
    EXPECT_EQ(ReadUntilEnd(**started), std::string(1000000, 'x'));
    EXPECT_EQ((*started)->GetReturnCode(), 0);
}

TEST(WindowsProcessLauncherTest, ChildReadsNothingFromTheHostsInput)
{
    WindowsProcessLauncher launcher;
    Result<std::unique_ptr<IProcess>> started = launcher.Start(ArgvRecorderPath(), {"parlo-recorder:read-input"});
    ASSERT_TRUE(started) << started.status().ToString();
    EXPECT_EQ(ReadUntilEnd(**started), "read 0 bytes");
    EXPECT_EQ((*started)->GetReturnCode(), 0);
}

TEST(WindowsProcessLauncherTest, ReadPipeGivesWhatIsThereWhenTheTimeIsUp)
{
    WindowsProcessLauncher launcher;
    Result<std::unique_ptr<IProcess>> started =
        launcher.Start(ArgvRecorderPath(), {"parlo-recorder:pause", "early\n", "1500", "late\n"});
    ASSERT_TRUE(started) << started.status().ToString();
    IProcess& process = **started;
    EXPECT_EQ(ReadLine(process), "early\n");
    EXPECT_EQ(process.ReadPipe(0.1), "");
    EXPECT_TRUE(process.IsRunning());
    EXPECT_EQ(process.GetReturnCode(), std::nullopt);
    EXPECT_EQ(ReadUntilEnd(process), "late\n");
    EXPECT_EQ(process.GetReturnCode(), 0);
}

TEST(WindowsProcessLauncherTest, MissingProgramDoesNotStart)
{
    WindowsProcessLauncher launcher;
    testing::TempDir dir;
    const std::string notAProgram = dir.Write("data.exe", "not a program\r\n");
    const std::string batch = dir.Write("run.bat", "@echo injected\r\n");
    const std::string folder = dir.File("Folder.exe");
    ASSERT_TRUE(::CreateDirectoryW(windows::Wide(folder).c_str(), nullptr));
    const std::pair<std::string, Status> cases[] = {
        {"C:/no/such/folder/UE4Editor-Cmd.exe",
         Status::NotFound("C:/no/such/folder/UE4Editor-Cmd.exe: " + windows::ErrorText(ERROR_PATH_NOT_FOUND))},
        {dir.File("UE4Editor-Cmd.exe"),
         Status::NotFound(dir.File("UE4Editor-Cmd.exe") + ": " + windows::ErrorText(ERROR_FILE_NOT_FOUND))},
        {"no-such-program-parlo",
         Status::NotFound("no-such-program-parlo: " + windows::ErrorText(ERROR_FILE_NOT_FOUND))},
        {folder, Status::PermissionDenied(folder + ": " + windows::ErrorText(ERROR_ACCESS_DENIED))},
        {batch, Status::InvalidArgument(batch + ": a batch file runs only through cmd.exe, which would interpret "
                                                "its arguments")},
        {"", Status::InvalidArgument("no program to start")},
    };
    for (const auto& [program, expected] : cases)
    {
        EXPECT_EQ(launcher.Start(program, {}).status(), expected) << program;
    }
    // The system's words for a file that is no program differ between versions; the kind and the
    // name do not.
    const Status notStarted = launcher.Start(notAProgram, {}).status();
    EXPECT_EQ(notStarted.code(), StatusCode::IoError) << notStarted.ToString();
    EXPECT_EQ(notStarted.message().rfind(notAProgram + ": ", 0), 0u) << notStarted.ToString();
    EXPECT_EQ(notStarted.message().find("%1"), std::string::npos) << notStarted.ToString();
}

TEST(WindowsProcessLauncherTest, BareNamesAreFoundOnThePathAndGetExeAdded)
{
    WindowsProcessLauncher launcher;
    // Every Windows (and Wine) has its command interpreter on PATH; asked for its version it writes
    // a line and ends.
    Result<std::unique_ptr<IProcess>> started = launcher.Start("cmd", {"/c", "ver"});
    ASSERT_TRUE(started) << started.status().ToString();
    EXPECT_NE(ReadUntilEnd(**started), "");
    EXPECT_EQ((*started)->GetReturnCode(), 0);

    // A path without ".exe" is found with it.
    std::string recorder = ArgvRecorderPath();
    recorder.resize(recorder.size() - 4);
    started = launcher.Start(recorder, {"parlo-recorder:print", "found", "", "0"});
    ASSERT_TRUE(started) << started.status().ToString();
    EXPECT_EQ(ReadUntilEnd(**started), "found");
}

// A handle this program made inheritable does not reach the child: only its own pipe and its input
// do (else a child would keep another's pipe open, and its reader would wait for the child's end).
TEST(WindowsProcessLauncherTest, NoOtherHandleIsInherited)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, &inheritable, 0));
    WindowsProcessLauncher launcher;
    Result<std::unique_ptr<IProcess>> sleeper =
        launcher.Start(ArgvRecorderPath(), {"parlo-recorder:pid-sleep", "300000"});
    ASSERT_TRUE(sleeper) << sleeper.status().ToString();
    EXPECT_NE(ReadLine(**sleeper), "");
    ::CloseHandle(write);
    // The last writer has gone although the child still runs.
    DWORD available = 0;
    EXPECT_FALSE(::PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_TRUE((*sleeper)->IsRunning());
    ::CloseHandle(read);
    EXPECT_EQ(launcher.TerminateAll(5), 1);
    ReadUntilEnd(**sleeper);
    EXPECT_EQ((*sleeper)->GetReturnCode(), 5);
}

// A destroyed process object leaves its child running, as on POSIX; TerminateAll still reaches it.
TEST(WindowsProcessLauncherTest, ChildOutlivesItsProcessObjectUntilTerminated)
{
    WindowsProcessLauncher launcher;
    HANDLE child = nullptr;
    {
        Result<std::unique_ptr<IProcess>> started =
            launcher.Start(ArgvRecorderPath(), {"parlo-recorder:pid-sleep", "300000"});
        ASSERT_TRUE(started) << started.status().ToString();
        child = OpenProcessOnFirstLine(ReadLine(**started));
        ASSERT_NE(child, nullptr);
    }
    EXPECT_EQ(::WaitForSingleObject(child, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(launcher.TerminateAll(9), 1);
    EXPECT_EQ(::WaitForSingleObject(child, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    EXPECT_TRUE(::GetExitCodeProcess(child, &code));
    EXPECT_EQ(code, 9u);
    ::CloseHandle(child);
    EXPECT_EQ(launcher.TerminateAll(9), 0);
}

// With bEndsWithParent the children end once nothing here can reach them any more.
TEST(WindowsProcessLauncherTest, ChildEndsWithTheLauncherThatEndsItsChildren)
{
    HANDLE child = nullptr;
    {
        WindowsProcessLauncher launcher(WindowsProcessOptions{true});
        Result<std::unique_ptr<IProcess>> started =
            launcher.Start(ArgvRecorderPath(), {"parlo-recorder:pid-sleep", "300000"});
        ASSERT_TRUE(started) << started.status().ToString();
        child = OpenProcessOnFirstLine(ReadLine(**started));
        ASSERT_NE(child, nullptr);
        std::unique_ptr<IProcess> process = std::move(*started);
        process.reset();
        EXPECT_EQ(::WaitForSingleObject(child, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    EXPECT_EQ(::WaitForSingleObject(child, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    ::CloseHandle(child);
}

// A parent program starts a long-sleeping child through a launcher made with bEndsWithParent and
// then ends, normally or terminated by the system: its child ends with it.
TEST(WindowsProcessLauncherTest, GrandchildEndsWithTheProgramThatStartedIt)
{
    for (const std::string how : {"return", "terminate"})
    {
        testing::TempDir dir;
        const std::string goFile = dir.File("go");
        WindowsProcessLauncher launcher;
        Result<std::unique_ptr<IProcess>> started =
            launcher.Start(ArgvRecorderPath(), {"parlo-recorder:spawn", goFile, how});
        ASSERT_TRUE(started) << started.status().ToString();
        IProcess& parent = **started;
        const std::string line = ReadLine(parent);
        ASSERT_NE(line.find('\n'), std::string::npos) << how << ": " << line;
        HANDLE grandchild = OpenProcessOnFirstLine(line);
        ASSERT_NE(grandchild, nullptr) << how;
        EXPECT_EQ(::WaitForSingleObject(grandchild, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << how;

        dir.Write("go", "");
        ReadUntilEnd(parent);
        EXPECT_EQ(parent.GetReturnCode(), how == "return" ? 0 : 9) << how;
        EXPECT_EQ(::WaitForSingleObject(grandchild, 30000), static_cast<DWORD>(WAIT_OBJECT_0)) << how;
        ::CloseHandle(grandchild);
    }
}

// TerminateAll reaches the processes the children started, not just the children.
TEST(WindowsProcessLauncherTest, TerminateAllEndsTheChildrenAndTheirChildren)
{
    testing::TempDir dir;
    WindowsProcessLauncher launcher;
    Result<std::unique_ptr<IProcess>> started =
        launcher.Start(ArgvRecorderPath(), {"parlo-recorder:spawn", dir.File("never"), "return"});
    ASSERT_TRUE(started) << started.status().ToString();
    IProcess& parent = **started;
    HANDLE grandchild = OpenProcessOnFirstLine(ReadLine(parent));
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(launcher.TerminateAll(3), 1);
    ReadUntilEnd(parent);
    EXPECT_EQ(parent.GetReturnCode(), 3);
    EXPECT_EQ(::WaitForSingleObject(grandchild, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    ::CloseHandle(grandchild);
}

} // namespace
} // namespace parlo

/*
 * ShellUrlLauncher is checked through an injected open function. RecordingShell keeps every
 * address handed to it and replies with a chosen answer, and a temporary file catches the printed
 * addresses so that StreamText can read them back.
 */
#include "EngineLayer/Headless/ShellUrlLauncher.h"

#include "EngineLayer/Testing/CapturingLogSink.h"
#include "EngineLayer/Testing/StreamText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

// The shell itself is not called here: under test it would start a browser. A recording stand-in
// takes its place and says what the shell would have answered.

namespace parlo
{
namespace
{

using testing::StreamText;

struct RecordingShell
{
    std::vector<std::wstring> opened;
    std::string answer; // what the shell says: empty for "opened"

    ShellUrlLauncher::OpenFunction Function()
    {
        // The lambda captures this, so the RecordingShell must outlive the launcher holding it;
        // both live to the end of each test.
        return [this](const std::wstring& address)
        {
            opened.push_back(address);
            return answer;
        };
    }
};

TEST(ShellUrlLauncherTest, RefusesAnythingButWebAddressesAndNeverHandsThemToTheShell)
{
    RecordingShell shell;
    std::FILE* out = std::tmpfile();
    ShellUrlLauncher launcher(shell.Function(), out);
    testing::ScopedLogCapture log;
    // These are a file URL, a drive path, a share path, a script scheme, and a web address
    // carrying an escape character. Every one is refused before the open function is reached.
    for (const char* address : {"file:///C:/Windows/System32/calc.exe", "C:\\Windows\\notepad.exe",
                                "\\\\server\\share\\setup.exe", "javascript:alert(1)",
                                "https://x.example/\x1b]8;;evil"})
    {
        EXPECT_FALSE(launcher.LaunchURL(address)) << address;
    }
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_EQ(StreamText(out), "");
    // Each refusal logs one warning, so five addresses give five lines.
    ASSERT_EQ(log->Lines().size(), 5u);
    EXPECT_EQ(log->Lines()[0].Verbosity, LogVerbosity::Warning);
    EXPECT_NE(log->Lines()[0].Message.find("calc.exe"), std::string::npos);
    EXPECT_EQ(log->Text().find('\x1b'), std::string::npos); // control characters are not echoed
    std::fclose(out);
}

TEST(ShellUrlLauncherTest, HandsTheAddressToTheShellOrPrintsItWhenTheShellCannot)
{
    RecordingShell shell;
    std::FILE* out = std::tmpfile();
    ShellUrlLauncher launcher(shell.Function(), out);
    // The two UTF-8 bytes become a single UTF-16 character, and the quotes and & pass unchanged.
    EXPECT_TRUE(launcher.LaunchURL("https://service.example/k\xC3\xA4ufe?a=1&b=\"2\""));
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], L"https://service.example/k\u00E4ufe?a=1&b=\"2\"");
    EXPECT_EQ(StreamText(out), "");

    // A non-empty answer means failure. LaunchURL still returns true, but it logs this text and
    // prints the address.
    shell.answer = "No application is associated with the specified file for this operation";
    testing::ScopedLogCapture log;
    EXPECT_TRUE(launcher.LaunchURL("http://service.example/upgrade"));
    EXPECT_EQ(shell.opened.size(), 2u);
    EXPECT_EQ(StreamText(out), "Open this address in your browser: http://service.example/upgrade\n");
    EXPECT_NE(log->Text().find("No application is associated"), std::string::npos);
    std::fclose(out);
}

} // namespace
} // namespace parlo

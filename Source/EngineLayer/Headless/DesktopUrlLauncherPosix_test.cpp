/*
 * Tests the launcher against a process launcher that records each start request and always fails
 * it. The opener path therefore runs up to its start attempt and then falls back to printing.
 * Printed output goes to a temporary file, read back with StreamText. One test checks that refused
 * addresses start nothing, print nothing and each log a warning. The other checks that the address
 * reaches the opener as one unchanged vector element, and that an empty opener prints without
 * calling the launcher.
 */
#include "EngineLayer/Headless/DesktopUrlLauncher.h"

#include "EngineLayer/Testing/CapturingLogSink.h"
#include "EngineLayer/Testing/StreamText.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace parlo
{
namespace
{

// Records what it is asked to start; starts nothing.
class RecordingLauncher : public IProcessLauncher
{
public:
    struct Started
    {
        std::string executable;
        std::vector<std::string> arguments;
    };

    Result<std::unique_ptr<IProcess>> Start(const std::string& executable,
                                            const std::vector<std::string>& arguments) override
    {
        started.push_back({executable, arguments});
        // Failing after recording makes LaunchURL take its printing fallback, which the second
        // test reads back.
        return Status::IoError("cannot start in this test");
    }

    std::vector<Started> started;
};

using testing::StreamText;

TEST(DesktopUrlLauncherTest, RefusesAnythingButWebAddressesAndLogsIt)
{
    RecordingLauncher processes;
    std::FILE* out = std::tmpfile();
    DesktopUrlLauncher launcher(processes, "/usr/bin/xdg-open", out);
    testing::ScopedLogCapture log;
    EXPECT_FALSE(launcher.LaunchURL("file:///etc/passwd"));
    EXPECT_FALSE(launcher.LaunchURL("https://x.example/\x1b]8;;evil"));
    EXPECT_TRUE(processes.started.empty());
    EXPECT_EQ(StreamText(out), "");
    // One warning per refused address, so exactly two lines.
    ASSERT_EQ(log->Lines().size(), 2u);
    EXPECT_EQ(log->Lines()[0].Verbosity, LogVerbosity::Warning);
    EXPECT_NE(log->Lines()[0].Message.find("file:///etc/passwd"), std::string::npos);
    EXPECT_EQ(log->Text().find('\x1b'), std::string::npos); // control characters are not echoed
    std::fclose(out);
}

TEST(DesktopUrlLauncherTest, HandsTheAddressToTheOpenerAsOneArgumentOrPrintsIt)
{
    RecordingLauncher processes;
    std::FILE* out = std::tmpfile();
    {
        DesktopUrlLauncher launcher(processes, "/usr/bin/xdg-open", out);
        // The opener cannot be started here, so the address is printed instead.
        EXPECT_TRUE(launcher.LaunchURL("https://service.example/a b;$(x)"));
        ASSERT_EQ(processes.started.size(), 1u);
        EXPECT_EQ(processes.started[0].executable, "/usr/bin/xdg-open");
        EXPECT_EQ(processes.started[0].arguments,
                  std::vector<std::string>{"https://service.example/a b;$(x)"});
    }
    {
        DesktopUrlLauncher noDesktop(processes, "", out);
        EXPECT_TRUE(noDesktop.LaunchURL("http://service.example/upgrade"));
        // Still one: an empty opener never reaches the launcher.
        EXPECT_EQ(processes.started.size(), 1u);
    }
    // The first address is printed because its start failed, the second because there is no
    // opener.
    EXPECT_EQ(StreamText(out), "Open this address in your browser: https://service.example/a b;$(x)\n"
                             "Open this address in your browser: http://service.example/upgrade\n");
    std::fclose(out);
}

} // namespace
} // namespace parlo

/*
 * Checks that lines are filtered by their category's level, that a released registration stops
 * delivery, that lines written by several threads all arrive, and the file sink's layout and line
 * endings. The test category is a global shared by every test here, so a test that changes its
 * level puts it back.
 */
#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Headless/LogSinks.h"

#include "EngineLayer/Testing/CapturingLogSink.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <thread>

namespace parlo
{
namespace
{

LogCategory LogTestCategory("LogTestCategory", LogVerbosity::Log);

TEST(LogTest, LinesPassTheirCategorysVerbosity)
{
    testing::ScopedLogCapture log;
    // Verbose (6) is above the category's Log (5), so this line is dropped.
    LogLine(LogTestCategory, LogVerbosity::Verbose, "hidden");
    LogLine(LogTestCategory, LogVerbosity::Log, "shown");
    LogF(LogTestCategory, LogVerbosity::Warning, "Task [%s] returned : %d", "Generate GatherText", -1);
    // At Error (2) the Warning (3) below is dropped; the next line restores Log for the later
    // tests.
    LogTestCategory.SetVerbosity(LogVerbosity::Error);
    LogLine(LogTestCategory, LogVerbosity::Warning, "now hidden");
    LogTestCategory.SetVerbosity(LogVerbosity::Log);

    const auto lines = log->Lines();
    // Only "shown" and the formatted warning pass; the two hidden lines leave no trace.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Category, "LogTestCategory");
    EXPECT_EQ(lines[0].Message, "shown");
    EXPECT_EQ(lines[1].Verbosity, LogVerbosity::Warning);
    EXPECT_EQ(lines[1].Message, "Task [Generate GatherText] returned : -1");
}

TEST(LogTest, ReleasedSinkReceivesNothingMore)
{
    auto sink = std::make_shared<testing::CapturingLogSink>();
    {
        LogSinkRegistration registration(sink);
        LogLine(LogTemp, LogVerbosity::Error, "one");
    }
    // The registration's scope has ended, so the sink was removed before this line.
    LogLine(LogTemp, LogVerbosity::Error, "two");
    EXPECT_EQ(sink->Messages(), std::vector<std::string>{"one"});
}

TEST(LogTest, LinesFromManyThreadsArriveWhole)
{
    testing::ScopedLogCapture log;
    std::vector<std::thread> threads;
    // Four threads of 200 lines each: all 800 must reach the capture, none lost while the threads
    // contend for the sink lock.
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    LogF(LogTestCategory, LogVerbosity::Log, "thread %d line %d", t, i);
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(log->Lines().size(), 800u);
}

TEST(LogSinksTest, FileSinkAppendsFormattedLines)
{
    testing::TempDir dir;
    const std::string path = dir.File("Saved/Logs/parlo.log");
    {
        auto file = std::make_shared<FileLogSink>();
        ASSERT_TRUE(file->Open(path));
        LogSinkRegistration registration(file);
        LogLine(LogTestCategory, LogVerbosity::Log, "GatherText Start");
        LogLine(LogTestCategory, LogVerbosity::Warning, "Failed to start Task [CompileText] !");
    }
    const std::string text = dir.Read("Saved/Logs/parlo.log");
    // Lines end as text files do on the system: "\r\n" on Windows, as the editor's own log.
#ifdef _WIN32
    const std::string eol = "\r\n";
#else
    const std::string eol = "\n";
#endif
    // Only the text after the closing bracket is matched; what comes before it is checked only for
    // starting with '['.
    EXPECT_NE(text.find("] LogTestCategory: GatherText Start" + eol), std::string::npos) << text;
    // A Warning line names its level, while a Log line (above) does not.
    EXPECT_NE(text.find("] LogTestCategory: Warning: Failed to start Task [CompileText] !" + eol),
              std::string::npos)
        << text;
    EXPECT_EQ(text[0], '[');

    FileLogSink cannot;
    // The parent of this path is the log file itself, so no file can be opened under it.
    EXPECT_FALSE(cannot.Open(dir.File("Saved/Logs/parlo.log/inside")));
}

TEST(LogSinksTest, FormatLeavesOutTheLogVerbosity)
{
    // The default level Log adds nothing, and every other level inserts its ToString name before
    // the message.
    EXPECT_EQ(FormatLogLine(LogTestCategory, LogVerbosity::Log, "x"), "LogTestCategory: x");
    EXPECT_EQ(FormatLogLine(LogTestCategory, LogVerbosity::Error, "x"), "LogTestCategory: Error: x");
}

} // namespace
} // namespace parlo

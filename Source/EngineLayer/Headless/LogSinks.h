#pragma once

// The headless host's log sinks: the terminal (standard error) and a log file, each with its own
// verbosity limit on top of the categories' own.

#include "EngineLayer/Core/Log.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace parlo
{

// Writes "Category: Verbosity: message" lines (the verbosity left out for Log) to standard error,
// for lines at `maxVerbosity` or more severe.
class StderrLogSink : public LogSink
{
public:
    explicit StderrLogSink(LogVerbosity maxVerbosity = LogVerbosity::Warning) : maxVerbosity_(maxVerbosity) {}
    void Write(const LogCategory& category, LogVerbosity verbosity, std::string_view message) override;

private:
    LogVerbosity maxVerbosity_;
};

// Appends "[YYYY.MM.DD-HH.MM.SS:mmm] Category: Verbosity: message" lines to a file, flushed after
// each line so that the file is complete when the program stops unexpectedly.
class FileLogSink : public LogSink
{
public:
    FileLogSink() = default;
    ~FileLogSink() override;
    FileLogSink(const FileLogSink&) = delete;
    FileLogSink& operator=(const FileLogSink&) = delete;

    // Opens the file for appending, making its folder; false when it cannot be created.
    bool Open(const std::string& path);
    const std::string& Path() const { return path_; }
    void Write(const LogCategory& category, LogVerbosity verbosity, std::string_view message) override;

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

// The text of one log line without its time stamp: "Category: Verbosity: message", or
// "Category: message" at Log verbosity, as the engine's output log shows it.
std::string FormatLogLine(const LogCategory& category, LogVerbosity verbosity, std::string_view message);

} // namespace parlo

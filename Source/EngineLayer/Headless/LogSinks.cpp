/*
 * Turns log entries into text lines and writes them either to standard error, filtered by a
 * severity limit, or appended to a file behind a local-time stamp. Both sinks build their text
 * through FormatLogLine, so everything after the stamp reads the same in both. A FileLogSink
 * writes nothing until Open succeeds; it then keeps one open stream, which it closes on
 * destruction or when a later Open succeeds.
 */
#include "EngineLayer/Headless/LogSinks.h"

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/Utf8Path.h"

#include <chrono>
#include <ctime>
#include <filesystem>

namespace parlo
{

std::string FormatLogLine(const LogCategory& category, LogVerbosity verbosity, std::string_view message)
{
    std::string line = category.Name();
    line += ": ";
    // Log is the plain level, so its name is left out: a Warning in category Net gives "Net:
    // Warning: text", a Log gives "Net: text".
    if (verbosity != LogVerbosity::Log)
    {
        line += ToString(verbosity);
        line += ": ";
    }
    line += message;
    return line;
}

void StderrLogSink::Write(const LogCategory& category, LogVerbosity verbosity, std::string_view message)
{
    // Larger verbosity values are the less severe ones, so with the default Warning limit a Log
    // line is dropped here.
    if (verbosity > maxVerbosity_)
    {
        return;
    }
    const std::string line = FormatLogLine(category, verbosity, message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

FileLogSink::~FileLogSink()
{
    if (file_ != nullptr)
    {
        std::fclose(file_);
    }
}

bool FileLogSink::Open(const std::string& path)
{
    // The folder is made first so that a path into a fresh tree can be opened; a bare file name
    // has an empty parent and skips this.
    const std::filesystem::path parent = Utf8Path(path).parent_path();
    if (!parent.empty() && !Files::MakeDirectories(Utf8PathText(parent)))
    {
        return false;
    }
    std::FILE* file = Files::OpenForAppend(path);
    if (file == nullptr)
    {
        return false;
    }
    // The old stream is closed only after the new one has opened, so a failed Open leaves the sink
    // writing to its previous file.
    if (file_ != nullptr)
    {
        std::fclose(file_);
    }
    file_ = file;
    path_ = path;
    return true;
}

void FileLogSink::Write(const LogCategory& category, LogVerbosity verbosity, std::string_view message)
{
    // Before any successful Open, lines are dropped silently.
    if (file_ == nullptr)
    {
        return;
    }
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // to_time_t drops the fraction of a second, so the milliseconds are taken apart: 12345 ms
    // since the epoch gives 345.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // The POSIX reentrant form fills the caller's struct instead of a shared static one.
    localtime_r(&seconds, &local);
    char stamp[48];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets; the stamp is 26 characters,
    // within the 48-byte buffer.
    std::snprintf(stamp, sizeof(stamp), "[%04d.%02d.%02d-%02d.%02d.%02d:%03d] ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    const std::string line = stamp + FormatLogLine(category, verbosity, message) + "\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

} // namespace parlo

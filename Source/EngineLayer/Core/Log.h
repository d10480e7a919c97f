#pragma once

// Log categories with verbosity, in the engine's manner: each category has a name and a level up
// to which lines are written; lines go to every installed sink (the host installs stderr and a log
// file; tests install a capturing sink). Thread-safe: lines may be written from any thread.

#include <cstdarg>
#include <memory>
#include <string>
#include <string_view>

// The printf dialect the format checks assume: MinGW's own (C99: %zu, %lld), which the Windows build
// uses (__USE_MINGW_ANSI_STDIO), or the C library's.
#ifdef __MINGW32__
#define PARLO_PRINTF_FORMAT gnu_printf
#else
#define PARLO_PRINTF_FORMAT printf
#endif

namespace parlo
{

enum class LogVerbosity
{
    Fatal = 1,
    Error,
    Warning,
    Display,
    Log,
    Verbose,
    VeryVerbose,
};

const char* ToString(LogVerbosity verbosity);

class LogCategory
{
public:
    LogCategory(const char* name, LogVerbosity defaultVerbosity);

    const char* Name() const { return name_; }
    LogVerbosity Verbosity() const;
    void SetVerbosity(LogVerbosity verbosity);
    bool IsEnabled(LogVerbosity verbosity) const { return verbosity <= Verbosity(); }

private:
    const char* name_;
    int verbosity_; // atomic access through the accessors
};

// Receives every line that passes its category's verbosity. Called from any thread, one line at a
// time (the log serialises calls).
class LogSink
{
public:
    virtual ~LogSink() = default;
    virtual void Write(const LogCategory& category, LogVerbosity verbosity, std::string_view message) = 0;
};

// Installs a sink until the returned handle is released.
class LogSinkRegistration
{
public:
    explicit LogSinkRegistration(std::shared_ptr<LogSink> sink);
    ~LogSinkRegistration();
    LogSinkRegistration(const LogSinkRegistration&) = delete;
    LogSinkRegistration& operator=(const LogSinkRegistration&) = delete;

private:
    std::shared_ptr<LogSink> sink_;
};

// Writes one line when the category is enabled for `verbosity`.
void LogLine(const LogCategory& category, LogVerbosity verbosity, std::string_view message);
// printf-style form of LogLine.
void LogF(const LogCategory& category, LogVerbosity verbosity, const char* format, ...)
    __attribute__((format(PARLO_PRINTF_FORMAT, 3, 4)));

// The engine's general category, used for errors outside the plugin's own categories.
extern LogCategory LogTemp;

} // namespace parlo

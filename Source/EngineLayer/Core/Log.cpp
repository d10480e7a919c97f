/*
 * Keeps one process-wide list of sinks behind a mutex and hands each enabled line to every sink in
 * the order they were installed, holding the lock for the whole loop so one line's writes never
 * interleave with another's. A category keeps its level as a plain int that is read and written
 * through atomic_ref, so the enabled check takes no lock. A LogSinkRegistration adds its sink when
 * built and removes it when destroyed. LogF formats into a string and passes it on to LogLine.
 */
#include "EngineLayer/Core/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace parlo
{
namespace
{

// The installed sinks and the lock that serialises writes to them. A function-local static so
// that categories defined in other translation units may log during static initialisation.
struct SinkList
{
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
};

SinkList& Sinks()
{
    static SinkList list;
    return list;
}

} // namespace

const char* ToString(LogVerbosity verbosity)
{
    switch (verbosity)
    {
    case LogVerbosity::Fatal:
        return "Fatal";
    case LogVerbosity::Error:
        return "Error";
    case LogVerbosity::Warning:
        return "Warning";
    case LogVerbosity::Display:
        return "Display";
    case LogVerbosity::Log:
        return "Log";
    case LogVerbosity::Verbose:
        return "Verbose";
    case LogVerbosity::VeryVerbose:
        return "VeryVerbose";
    }
    // Reached only for a value outside the enumerators, such as static_cast<LogVerbosity>(0),
    // which prints as "Log".
    return "Log";
}

LogCategory::LogCategory(const char* name, LogVerbosity defaultVerbosity)
    : name_(name), verbosity_(static_cast<int>(defaultVerbosity))
{
}

LogVerbosity LogCategory::Verbosity() const
{
    // Relaxed order is enough because the level guards no other data; a change made on one thread
    // may show on another a little later.
    return static_cast<LogVerbosity>(std::atomic_ref<const int>(verbosity_).load(std::memory_order_relaxed));
}

void LogCategory::SetVerbosity(LogVerbosity verbosity)
{
    std::atomic_ref<int>(verbosity_).store(static_cast<int>(verbosity), std::memory_order_relaxed);
}

LogSinkRegistration::LogSinkRegistration(std::shared_ptr<LogSink> sink) : sink_(std::move(sink))
{
    SinkList& list = Sinks();
    std::lock_guard lock(list.mutex);
    list.sinks.push_back(sink_);
}

LogSinkRegistration::~LogSinkRegistration()
{
    SinkList& list = Sinks();
    std::lock_guard lock(list.mutex);
    // Only the first equal pointer is erased, so a sink installed through two handles keeps
    // receiving lines until both handles are gone.
    auto it = std::find(list.sinks.begin(), list.sinks.end(), sink_);
    if (it != list.sinks.end())
    {
        list.sinks.erase(it);
    }
}

void LogLine(const LogCategory& category, LogVerbosity verbosity, std::string_view message)
{
    // Lower numbers are more severe: a category at Log (5) passes Warning (3) and drops Verbose
    // (6).
    if (!category.IsEnabled(verbosity))
    {
        return;
    }
    SinkList& list = Sinks();
    // Sinks run under this lock, so a sink's Write must not log: std::mutex is not recursive and
    // the same thread would block on it.
    std::lock_guard lock(list.mutex);
    for (const std::shared_ptr<LogSink>& sink : list.sinks)
    {
        sink->Write(category, verbosity, message);
    }
}

void LogF(const LogCategory& category, LogVerbosity verbosity, const char* format, ...)
{
    // Checking first spares the two vsnprintf passes for lines that would be dropped.
    if (!category.IsEnabled(verbosity))
    {
        return;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up a va_list, so the length is measured on a copy and `args` stays
    // fresh for the real write.
    va_copy(copy, args);
    // A null buffer of size 0 returns the length without the terminator: "thread %d line %d" with
    // 1 and 12 gives 16, the string is resized to 16, and the write gets 17 so the '\0' lands in
    // the string's own terminator slot.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // A length of 0 or a negative result from a bad format leaves the text empty, and an empty
    // line is still logged.
    if (length > 0)
    {
        text.resize(static_cast<size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    LogLine(category, verbosity, text);
}

LogCategory LogTemp("LogTemp", LogVerbosity::Log);

} // namespace parlo

/*
 * Keeps each logged line in a vector guarded by one mutex. Write appends, and every reader takes
 * the same lock and returns a copy or a filtered copy, so a test can inspect the log while other
 * threads still write to it.
 */
#include "EngineLayer/Testing/CapturingLogSink.h"

namespace parlo::testing
{

void CapturingLogSink::Write(const LogCategory& category, LogVerbosity verbosity, std::string_view message)
{
    std::lock_guard lock(mutex_);
    lines_.push_back({category.Name(), verbosity, std::string(message)});
}

std::vector<CapturedLine> CapturingLogSink::Lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> CapturingLogSink::Messages(std::string_view category) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> messages;
    for (const CapturedLine& line : lines_)
    {
        // An empty category selects every line, so Messages() with no argument returns all
        // messages in logging order.
        if (category.empty() || line.Category == category)
        {
            messages.push_back(line.Message);
        }
    }
    return messages;
}

bool CapturingLogSink::Contains(std::string_view fragment) const
{
    std::lock_guard lock(mutex_);
    for (const CapturedLine& line : lines_)
    {
        // The category name is searched as well as the message, so a fragment naming a category
        // matches any line of that category.
        if (line.Message.find(fragment) != std::string::npos ||
            line.Category.find(fragment) != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

std::string CapturingLogSink::Text() const
{
    std::lock_guard lock(mutex_);
    std::string text;
    for (const CapturedLine& line : lines_)
    {
        text += line.Category + ": " + ToString(line.Verbosity) + ": " + line.Message + "\n";
    }
    return text;
}

void CapturingLogSink::Clear()
{
    std::lock_guard lock(mutex_);
    lines_.clear();
}

} // namespace parlo::testing

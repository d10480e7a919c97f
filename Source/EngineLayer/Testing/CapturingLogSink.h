#pragma once

// A log sink that keeps every line, for tests that check what was logged (and what was not).
// Install it with ScopedLogCapture for the length of a test.

#include "EngineLayer/Core/Log.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::testing
{

struct CapturedLine
{
    std::string Category;
    LogVerbosity Verbosity = LogVerbosity::Log;
    std::string Message;
};

class CapturingLogSink : public LogSink
{
public:
    void Write(const LogCategory& category, LogVerbosity verbosity, std::string_view message) override;

    std::vector<CapturedLine> Lines() const;
    // The messages of one category (all categories when empty), in order.
    std::vector<std::string> Messages(std::string_view category = {}) const;
    // Whether any line (of any category) contains `fragment`.
    bool Contains(std::string_view fragment) const;
    // Every line as "Category: Verbosity: Message\n", for failure output and secret checks.
    std::string Text() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<CapturedLine> lines_;
};

// Installs a CapturingLogSink for its lifetime.
class ScopedLogCapture
{
public:
    ScopedLogCapture() : sink_(std::make_shared<CapturingLogSink>()), registration_(sink_) {}
    CapturingLogSink& Sink() { return *sink_; }
    CapturingLogSink* operator->() { return sink_.get(); }

private:
    std::shared_ptr<CapturingLogSink> sink_;
    LogSinkRegistration registration_;
};

} // namespace parlo::testing

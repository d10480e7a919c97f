#pragma once

// For the tests that start parloArgvRecorder (Windows only; see ArgvRecorder.cpp for what it does):
// where it is, what its recording says, and reading a child's output to its end.

#include "EngineLayer/Core/Process.h"
#include "EngineLayer/Headless/HeadlessCommandletLauncher.h"
#include "EngineLayer/Testing/ProcessOutput.h"

#include <string>
#include <vector>

namespace parlo::testing
{

// parloArgvRecorder.exe beside the running test program, '/' separated.
inline std::string ArgvRecorderPath()
{
    const std::string self = CurrentExecutablePath();
    return self.substr(0, self.rfind('/') + 1) + "parloArgvRecorder.exe";
}

// The argument vector (argv[0] included) a recording lists, one element a line, escapes undone.
inline std::vector<std::string> RecordedArguments(const std::string& recording)
{
    std::vector<std::string> arguments;
    std::string current;
    for (size_t i = 0; i < recording.size(); ++i)
    {
        const char c = recording[i];
        if (c == '\n')
        {
            arguments.push_back(current);
            current.clear();
        }
        else if (c == '\\' && i + 1 < recording.size())
        {
            const char escaped = recording[++i];
            current += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped;
        }
        else
        {
            current += c;
        }
    }
    if (!current.empty())
    {
        arguments.push_back(current + "<no line end>");
    }
    return arguments;
}

} // namespace parlo::testing

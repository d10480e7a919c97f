#pragma once

// What a started process wrote, read the way tests need it.

#include "EngineLayer/Core/Process.h"

#include <string>

namespace parlo::testing
{

// Everything the process wrote until it ended and its pipe reached its end, blocking on the pipe
// between reads.
inline std::string ReadUntilEnd(IProcess& process)
{
    std::string output;
    for (;;)
    {
        const std::string chunk = process.ReadPipe(5.0);
        output += chunk;
        if (chunk.empty() && !process.IsRunning())
        {
            return output + process.ReadPipe(0.0);
        }
    }
}

} // namespace parlo::testing

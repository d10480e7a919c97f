#include "EngineLayer/Headless/TerminalInput.h"

#include "EngineLayer/Core/Engine.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace parlo
{

bool InputAndErrorAreTerminals()
{
    return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1;
}

bool ErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

bool WaitForInput(std::FILE* input)
{
    pollfd entry{::fileno(input), POLLIN, 0};
    if (entry.fd < 0)
    {
        return true; // a stream without a descriptor: only the read can tell
    }
    while (!IsEngineExitRequested())
    {
        const int ready = ::poll(&entry, 1, 100);
        if (ready > 0 || (ready < 0 && errno != EINTR))
        {
            return true; // readable, at its end, or not a pollable input: the read itself tells
        }
    }
    return false;
}

} // namespace parlo

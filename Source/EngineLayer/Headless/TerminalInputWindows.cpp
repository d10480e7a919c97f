#include "EngineLayer/Headless/TerminalInput.h"

#include "EngineLayer/Core/Engine.h"

#include <windows.h>

#include <io.h>

namespace parlo
{
namespace
{

bool IsConsole(DWORD which)
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

} // namespace

bool InputAndErrorAreTerminals()
{
    return IsConsole(STD_INPUT_HANDLE) && IsConsole(STD_ERROR_HANDLE);
}

bool ErrorIsTerminal()
{
    // A console that does not follow escape sequences (before Windows 10) would show them as text.
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0 &&
           (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool WaitForInput(std::FILE* input)
{
    const int fd = ::_fileno(input);
    if (fd < 0)
    {
        return true; // a stream without a descriptor: only the read can tell
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE)
    {
        return true;
    }
    DWORD mode = 0;
    const bool console = ::GetConsoleMode(handle, &mode) != 0;
    const bool pipe = !console && ::GetFileType(handle) == FILE_TYPE_PIPE;
    if (!console && !pipe)
    {
        return true; // a file: always readable
    }
    while (!IsEngineExitRequested())
    {
        if (console)
        {
            // Signalled while the console holds unread input.
            const DWORD waited = ::WaitForSingleObject(handle, 100);
            if (waited != WAIT_TIMEOUT)
            {
                return true;
            }
            continue;
        }
        DWORD available = 0;
        if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0)
        {
            return true; // data, or the writer has gone: the read tells
        }
        ::Sleep(100);
    }
    return false;
}

} // namespace parlo

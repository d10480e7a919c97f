/*
 * LaunchURL screens an address with AcceptWebAddress, converts it to UTF-16 and hands it to the
 * open function. When that function gives a reason, LaunchURL logs it and prints the address for
 * the user.
 */
#include "EngineLayer/Headless/ShellUrlLauncher.h"

#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Core/PlatformWindows.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>

namespace parlo
{
namespace
{

std::string OpenWithShell(const std::wstring& address)
{
    // ShellExecuteW reports success with a value above 32; the reason of a failure is the thread's
    // last error.
    const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // The returned handle is only a status here; as an integer, values above 32 mean success.
    if (reinterpret_cast<std::intptr_t>(result) > 32)
    {
        return {};
    }
    const DWORD error = ::GetLastError();
    // A failure that left no last error still gets a reason, keeping empty for success only.
    return error != 0 ? windows::ErrorText(error) : "the shell could not open it";
}

} // namespace

ShellUrlLauncher::ShellUrlLauncher(OpenFunction open, std::FILE* output)
    : open_(open ? std::move(open) : OpenFunction(OpenWithShell)), output_(output)
{
}

bool ShellUrlLauncher::LaunchURL(const std::string& url)
{
    if (!AcceptWebAddress(url))
    {
        return false;
    }
    const std::string problem = open_(windows::Wide(url));
    if (problem.empty())
    {
        LogF(LogUrl, LogVerbosity::Log, "Opening %s", url.c_str());
        return true;
    }
    LogF(LogUrl, LogVerbosity::Warning, "Could not open %s in the browser: %s", url.c_str(), problem.c_str());
    ShowAddressToOpen(url, output_);
    // True also here: the address still reached the user, printed on `output_`.
    return true;
}

} // namespace parlo

#include "EngineLayer/Headless/ShellUrlLauncher.h"

#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Core/PlatformWindows.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <cstdint>

namespace parlo
{
namespace
{

LogCategory LogUrl("LogUrl", LogVerbosity::Log);

// The address with control characters made visible, safe to print or log.
std::string Printable(const std::string& url)
{
    std::string text;
    for (char c : url)
    {
        const auto byte = static_cast<unsigned char>(c);
        text += (byte < 0x20 || byte == 0x7F) ? '?' : c;
    }
    return text;
}

std::string OpenWithShell(const std::wstring& address)
{
    // ShellExecuteW reports success with a value above 32; the reason of a failure is the thread's
    // last error.
    const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<std::intptr_t>(result) > 32)
    {
        return {};
    }
    const DWORD error = ::GetLastError();
    return error != 0 ? windows::ErrorText(error) : "the shell could not open it";
}

} // namespace

ShellUrlLauncher::ShellUrlLauncher(OpenFunction open, std::FILE* output)
    : open_(open ? std::move(open) : OpenFunction(OpenWithShell)), output_(output)
{
}

bool ShellUrlLauncher::LaunchURL(const std::string& url)
{
    if (!IsWebAddress(url))
    {
        LogF(LogUrl, LogVerbosity::Warning,
             "Refused to open \"%s\": only http:// and https:// addresses are opened",
             Printable(url).c_str());
        return false;
    }
    const std::string problem = open_(windows::Wide(url));
    if (problem.empty())
    {
        LogF(LogUrl, LogVerbosity::Log, "Opening %s", url.c_str());
        return true;
    }
    LogF(LogUrl, LogVerbosity::Warning, "Could not open %s in the browser: %s", url.c_str(), problem.c_str());
    std::fprintf(output_, "Open this address in your browser: %s\n", url.c_str());
    std::fflush(output_);
    LogF(LogUrl, LogVerbosity::Log, "Shown for the user to open: %s", url.c_str());
    return true;
}

} // namespace parlo

/*
 * Finds xdg-open on PATH when a graphical session variable is set, and hands each accepted web
 * address to it as a single argument. It prints the address instead when no opener is configured
 * or the opener fails to start. Openers that have ended are dropped from `started_` at the start
 * of each launch.
 */
#include "EngineLayer/Headless/DesktopUrlLauncher.h"

#include "EngineLayer/Core/Log.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace parlo
{
namespace
{

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset, so `DISPLAY=` alone is not taken as a
    // session.
    return value != nullptr && value[0] != '\0';
}

} // namespace

std::string DesktopUrlLauncher::FindDesktopOpener()
{
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY"))
    {
        return {};
    }
    const char* path = std::getenv("PATH");
    // Without PATH a fixed default list is searched.
    std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty())
    {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        // On the last entry `colon` is npos, so `dirs` becomes empty and the loop ends after it;
        // "/a::/b" yields "/a", "" and "/b".
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        // An empty entry is skipped rather than read as the current directory.
        if (dir.empty())
        {
            continue;
        }
        const std::string candidate = std::string(dir) + "/xdg-open";
        // The first executable hit in PATH order wins.
        if (::access(candidate.c_str(), X_OK) == 0)
        {
            return candidate;
        }
    }
    return {};
}

bool DesktopUrlLauncher::LaunchURL(const std::string& url)
{
    // A refused address returns false before any pruning, start or printing.
    if (!AcceptWebAddress(url))
    {
        return false;
    }
    // An opener with a return code has ended and is released; the rest stay held.
    started_.erase(std::remove_if(started_.begin(), started_.end(),
                                  [](const std::unique_ptr<IProcess>& p)
                                  { return p->GetReturnCode().has_value(); }),
                   started_.end());
    if (!opener_.empty())
    {
        Result<std::unique_ptr<IProcess>> process = launcher_.Start(opener_, {url});
        if (process)
        {
            LogF(LogUrl, LogVerbosity::Log, "Opening %s", url.c_str());
            started_.push_back(std::move(*process));
            return true;
        }
        // A failed start falls through to printing, so the call still returns true.
        LogF(LogUrl, LogVerbosity::Warning, "Could not start %s: %s", opener_.c_str(),
             process.status().message().c_str());
    }
    ShowAddressToOpen(url, output_);
    return true;
}

} // namespace parlo

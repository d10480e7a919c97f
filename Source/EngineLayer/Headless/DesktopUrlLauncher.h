#pragma once

// Opens web addresses the way a desktop does: with xdg-open when a graphical session is there
// (DISPLAY or WAYLAND_DISPLAY set and xdg-open on PATH), started from an argument vector; without
// one the address is printed for the user to open. Anything other than an http(s) address is
// refused and logged. Main thread.

#include "EngineLayer/Core/Process.h"
#include "EngineLayer/Core/UrlLauncher.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace parlo
{

class DesktopUrlLauncher : public IUrlLauncher
{
public:
    // `opener` is the program to open addresses with ("" when there is no desktop); see
    // FindDesktopOpener. `launcher` starts it; `output` receives the printed addresses.
    DesktopUrlLauncher(IProcessLauncher& launcher, std::string opener, std::FILE* output = stderr)
        : launcher_(launcher), opener_(std::move(opener)), output_(output)
    {
    }

    bool LaunchURL(const std::string& url) override;

    // The full path of xdg-open when a graphical session is there, else "".
    static std::string FindDesktopOpener();

private:
    IProcessLauncher& launcher_;
    std::string opener_;
    std::FILE* output_;
    // Openers started and not yet seen to end, kept so that they are reaped.
    std::vector<std::unique_ptr<IProcess>> started_;
};

} // namespace parlo

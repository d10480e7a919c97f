#pragma once

// Opens web addresses on Windows the way the desktop does: handed to the shell's "open" verb
// (ShellExecuteW), which starts the user's default browser. Anything other than an http(s) address is
// refused and logged, so that no file or program named by an address is ever opened. When the shell
// cannot open it (no browser registered), the address is printed for the user to open. Main thread.

#include "EngineLayer/Core/UrlLauncher.h"

#include <cstdio>
#include <functional>
#include <string>

namespace parlo
{

class ShellUrlLauncher : public IUrlLauncher
{
public:
    // Hands a web address (UTF-16) to the shell; an empty string when it was handed over, else the
    // system's reason.
    using OpenFunction = std::function<std::string(const std::wstring& address)>;

    // `open` defaults to the shell's "open" verb; `output` receives the printed addresses.
    explicit ShellUrlLauncher(OpenFunction open = {}, std::FILE* output = stderr);

    bool LaunchURL(const std::string& url) override;

private:
    OpenFunction open_;
    std::FILE* output_;
};

} // namespace parlo

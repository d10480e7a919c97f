#pragma once

#include <string>

namespace parlo
{

// Opens a web address in the user's browser. Only http:// and https:// addresses are opened;
// anything else is refused and logged. Returns whether the address was handed to the browser (or,
// without a desktop, shown to the user). Main thread.
class IUrlLauncher
{
public:
    virtual ~IUrlLauncher() = default;
    virtual bool LaunchURL(const std::string& url) = 0;
};

// True for an address that starts with "http://" or "https://" (letters of the scheme in any case)
// and contains no control characters.
bool IsWebAddress(const std::string& url);

} // namespace parlo

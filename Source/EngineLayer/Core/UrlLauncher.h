#pragma once

#include "EngineLayer/Core/Log.h"

#include <cstdio>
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

// What every adapter does the same way. Refusals, openings and shown addresses are logged here.
extern LogCategory LogUrl;

// True for a web address; anything else is logged as refused (a warning, control characters shown
// as '?') and false returned.
bool AcceptWebAddress(const std::string& url);

// Where no browser could be started: prints "Open this address in your browser: <url>" to `output`
// for the user to open, and logs it.
void ShowAddressToOpen(const std::string& url, std::FILE* output);

} // namespace parlo

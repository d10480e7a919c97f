/*
 * Validates addresses before any launcher adapter opens them, and logs refusals and shown
 * addresses under LogUrl. The scheme test ignores case, and an address containing any control
 * character is refused.
 */
#include "EngineLayer/Core/UrlLauncher.h"

#include "EngineLayer/Core/AsciiCase.h"

namespace parlo
{

LogCategory LogUrl("LogUrl", LogVerbosity::Log);

namespace
{

// The address with control characters made visible, safe to print or log.
std::string Printable(const std::string& url)
{
    std::string text;
    for (char c : url)
    {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and DEL become '?', so a refused address cannot break up the log line.
        text += (byte < 0x20 || byte == 0x7F) ? '?' : c;
    }
    return text;
}

} // namespace

bool IsWebAddress(const std::string& url)
{
    // Any control byte anywhere rejects the address, including an embedded NUL.
    for (char c : url)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
        {
            return false;
        }
    }
    // The scheme must begin at the first byte; leading spaces or other characters fail. At least
    // one character must follow it.
    const size_t schemeLength = StartsWithIgnoringCase(url, "https://")  ? 8
                                : StartsWithIgnoringCase(url, "http://") ? 7
                                                                         : 0;
    // An address needs a host after the scheme.
    return schemeLength != 0 && url.size() > schemeLength;
}

bool AcceptWebAddress(const std::string& url)
{
    if (IsWebAddress(url))
    {
        return true;
    }
    LogF(LogUrl, LogVerbosity::Warning, "Refused to open \"%s\": only http:// and https:// addresses are opened",
         Printable(url).c_str());
    return false;
}

void ShowAddressToOpen(const std::string& url, std::FILE* output)
{
    std::fprintf(output, "Open this address in your browser: %s\n", url.c_str());
    // Flushed so that the address appears at once even on a buffered stream.
    std::fflush(output);
    LogF(LogUrl, LogVerbosity::Log, "Shown for the user to open: %s", url.c_str());
}

} // namespace parlo

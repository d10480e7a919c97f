#include "EngineLayer/Core/UrlLauncher.h"

#include <cctype>

namespace parlo
{
namespace
{

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i)
    {
        if (i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i]))
        {
            return false;
        }
    }
    return true;
}

} // namespace

bool IsWebAddress(const std::string& url)
{
    for (char c : url)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
        {
            return false;
        }
    }
    const size_t schemeLength = StartsWithNoCase(url, "https://")  ? 8
                                : StartsWithNoCase(url, "http://") ? 7
                                                                   : 0;
    // An address needs a host after the scheme.
    return schemeLength != 0 && url.size() > schemeLength;
}

} // namespace parlo

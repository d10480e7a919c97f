#include "EngineLayer/Core/UrlLauncher.h"

#include "EngineLayer/Core/AsciiCase.h"

namespace parlo
{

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
    const size_t schemeLength = StartsWithIgnoringCase(url, "https://")  ? 8
                                : StartsWithIgnoringCase(url, "http://") ? 7
                                                                         : 0;
    // An address needs a host after the scheme.
    return schemeLength != 0 && url.size() > schemeLength;
}

} // namespace parlo

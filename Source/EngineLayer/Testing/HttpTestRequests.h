#pragma once

// The request both HTTP transports' tests send: what the plugin sends when it uploads.

#include "EngineLayer/Http/Http.h"

#include <cstdint>
#include <string>
#include <vector>

namespace parlo::testing
{

// The upload as the plugin makes it: its headers in the plugin's order (one with an empty value)
// and a body with every byte value, long enough to tempt a transport into "Expect: 100-continue".
inline HttpRequest PluginUploadRequest(const std::string& url)
{
    HttpRequest request;
    request.Url = url;
    request.Headers = {
        {"User-Agent", "ue parlo"},
        {"Content-Type", "application/json; charset=UTF-8"},
        {"Accepts", "application/json; charset=UTF-8"},
        {"Authorization", "secret-key-123"},
        {"TranslateAll", "false"},
        {"ProjectID", ""},
        {"Version", "1.3"},
        {"Rnd", "-42"},
    };
    for (int i = 0; i < 256; ++i)
    {
        request.Body.push_back(static_cast<uint8_t>(i)); // NULs and every other byte
    }
    request.Body.insert(request.Body.end(), 100000, 0x21);
    return request;
}

// The header lines a server receives for PluginUploadRequest, in order, besides the transport's own.
inline std::vector<std::string> PluginUploadHeaderLines()
{
    return {
        "User-Agent: ue parlo",
        "Content-Type: application/json; charset=UTF-8",
        "Accepts: application/json; charset=UTF-8",
        "Authorization: secret-key-123",
        "TranslateAll: false",
        "ProjectID:",
        "Version: 1.3",
        "Rnd: -42",
    };
}

} // namespace parlo::testing

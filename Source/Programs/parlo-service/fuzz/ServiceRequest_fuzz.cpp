// libFuzzer target for the service's request handling: the first byte picks the request, the rest
// is its body. Upload bodies are taken as the plain ZIP archive and sent shifted, with the right
// password and plugin headers, so that the fuzzer reaches the archive, manifest and culture
// archive readers behind the upload checks. A fourth kind takes its headers from the input too
// ("Name: value" lines up to an empty line, then the body), so that the header readers (run
// number, native cultures, translator, version) see outside text as well. The service must answer
// every input without crashing.

#include "EngineLayer/Core/Base64.h"
#include "Programs/parlo-service/TranslationService.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

parlo::service::TranslationService& Service()
{
    static parlo::service::TranslationService service(
        []
        {
            parlo::service::ServiceOptions options;
            options.apertiumModes.clear();
            options.tasks.workers = 1;
            options.tasks.maxTasks = 64;
            options.tasks.lifetime = std::chrono::milliseconds(1);
            return options;
        }());
    return service;
}

// "Name: value" lines up to the first empty line; the rest of `text` is left as the body.
parlo::service::RequestHeaders TakeHeaders(std::string& text)
{
    parlo::service::RequestHeaders headers;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
        {
            break;
        }
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
        {
            const size_t value = line.find_first_not_of(' ', colon + 1);
            headers.emplace(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
        }
    }
    text.erase(0, std::min(start, text.size()));
    return headers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const uint8_t selector = data[0];
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string nativeLang = parlo::Base64Encode(std::string_view("{\"Game\": \"en\"}"));
    const parlo::service::RequestHeaders headers = {{"Rnd", "7"},
                                                    {"NativeLang", nativeLang},
                                                    {"TranslateAll", "false"},
                                                    {"TranslatorType", "0"},
                                                    {"Version", "1.3"}};
    switch (selector % 4)
    {
    case 3:
    {
        const parlo::service::RequestHeaders own = TakeHeaders(body);
        Service().Upload(own, body);
        Service().Status(own, body);
        break;
    }
    case 0:
        for (char& c : body)
        {
            c = static_cast<char>(static_cast<uint8_t>(c) + 33);
        }
        Service().Upload(headers, body);
        break;
    case 1:
        Service().Status(headers, body);
        break;
    default:
        Service().CheckUpdate({{"Version", body}});
        break;
    }
    return 0;
}

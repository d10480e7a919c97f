// libFuzzer target for the service's request handling: the first byte picks the request, the rest
// is its body. Upload bodies are taken as the plain ZIP archive and sent shifted, with the right
// password and plugin headers, so that the fuzzer reaches the archive, manifest and culture
// archive readers behind the upload checks. The service must answer every input without crashing.

#include "EngineLayer/Core/Base64.h"
#include "Programs/parlo-service/TranslationService.h"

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
    switch (selector % 3)
    {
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

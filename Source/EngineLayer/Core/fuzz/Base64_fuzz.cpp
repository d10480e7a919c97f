// libFuzzer target: Base64 encoding and decoding (see Base64FuzzBody.h).

#include "EngineLayer/Core/fuzz/Base64FuzzBody.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string failure = parlo::FuzzBase64(data, size);
    if (!failure.empty())
    {
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::abort();
    }
    return 0;
}

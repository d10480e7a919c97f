// libFuzzer target: the parsers of project text files (see TextFuzzBody.h).

#include "LocalizationTools/Commandlets/fuzz/TextFuzzBody.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string failure = parlo::loc::FuzzProjectText(data, size);
    if (!failure.empty())
    {
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::abort();
    }
    return 0;
}

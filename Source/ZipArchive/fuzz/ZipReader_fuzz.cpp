// libFuzzer entry for the ZIP reader.

#include "ZipArchive/fuzz/ReaderFuzzBody.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    parlo::zip::fuzz::RunReaderOnce(data, size);
    return 0;
}

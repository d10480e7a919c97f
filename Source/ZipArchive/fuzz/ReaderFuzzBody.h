#pragma once

// One run of the ZIP reader over arbitrary bytes: opens them as an archive (in memory with and without
// a password, and as a named file), walks every entry, checks that an opened archive's every header
// can be reached and that an entry's name cannot lead out of an extraction folder, finds it by name
// and extracts it into memory and to a discarding handle. Aborts on a broken promise; a crash or
// sanitizer report is a finding.

#include <cstddef>
#include <cstdint>

namespace parlo::zip::fuzz
{

void RunReaderOnce(const uint8_t* data, size_t size);

} // namespace parlo::zip::fuzz

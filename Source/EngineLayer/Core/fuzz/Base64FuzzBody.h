#pragma once

// The checks the Base64 fuzz target runs on one input, shared with the test that replays the saved
// inputs of regressions/: the input read as Base64 text and as bytes to encode.

#include <cstddef>
#include <cstdint>
#include <string>

namespace parlo
{

// Empty when every check holds; otherwise what failed.
std::string FuzzBase64(const uint8_t* data, size_t size);

} // namespace parlo

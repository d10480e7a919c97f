#pragma once

// The fuzz body for the parsers of project text files: the ini store and struct text, manifest and
// archive JSON, and the source gather's scanner. The libFuzzer target runs it on generated inputs;
// the tests replay the saved inputs of fuzz/regressions through it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace parlo::loc
{

// Feeds the bytes to every parser and checks what must hold whatever the input: nothing crashes,
// a parse either succeeds or gives an error, and what is written back reads back the same.
// Returns an empty string when all held, else which property failed.
std::string FuzzProjectText(const uint8_t* data, size_t size);

} // namespace parlo::loc

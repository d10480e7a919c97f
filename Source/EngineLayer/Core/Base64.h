#pragma once

// Base64 with the standard alphabet and '=' padding, as the service uses for the returned
// archive and the request header that carries the native cultures.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlo
{

std::string Base64Encode(const uint8_t* data, size_t size);
std::string Base64Encode(const std::vector<uint8_t>& bytes);
std::string Base64Encode(std::string_view bytes);

// Decodes standard Base64. Padding may be left out; ASCII white space (line breaks of wrapped
// text) is skipped. Returns nothing for any other character, misplaced padding, or a length that
// cannot be Base64 (a single trailing symbol).
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

// Decodes `text` by the same rules into its own storage, which then holds the bytes (each group of
// four symbols becomes at most three bytes, written over symbols already read), so that decoding a
// large text needs no second buffer. Returns false for text that is not Base64; `text` is then left
// partly overwritten.
bool Base64DecodeInPlace(std::string& text);

} // namespace parlo

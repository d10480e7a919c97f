#pragma once

// Text in the engine layer and the plugin is UTF-8 in std::string. The engine's own files come in
// UTF-16LE with a byte-order mark or in UTF-8 (with or without one); these functions convert at the
// edge, where bytes are read from or written to disk.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parlo
{

// Decodes file bytes to UTF-8 text: a UTF-16LE or UTF-16BE byte-order mark selects UTF-16, a UTF-8
// byte-order mark is dropped, anything else is taken as UTF-8 as it is. Unpaired surrogates become
// U+FFFD. Never fails.
std::string DecodeTextFile(const std::vector<uint8_t>& bytes);

// Encodes UTF-8 text as UTF-16LE with a byte-order mark, the engine's form for manifests, archives
// and non-ASCII config files.
std::vector<uint8_t> EncodeUtf16LeWithBom(std::string_view utf8);

// UTF-8 <-> UTF-16 code units. Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when every byte is 7-bit ASCII.
bool IsAscii(std::string_view text);

} // namespace parlo

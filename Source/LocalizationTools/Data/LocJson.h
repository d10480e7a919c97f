#pragma once

// The JSON text form of the engine's localization files (manifests and archives): tab-indented,
// CRLF line ends, "Name": value pairs, an object that is the value of a field opened on the next
// line at the field's indentation, arrays opened on the field's line, no line end after the final
// '}', non-ASCII characters written as they are; stored as UTF-16LE with a byte-order mark.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::loc
{

// Field order matters in these files, so every JSON value keeps it.
using Json = nlohmann::ordered_json;

// Whether an operation on a localization file worked, and if not, why (naming the file).
struct LocStatus
{
    std::string error; // empty on success

    bool ok() const { return error.empty(); }
    static LocStatus Fail(std::string message) { return LocStatus{std::move(message)}; }
};

// Writes `value` in the engine's layout (see above) as UTF-8 text.
std::string WriteLocJsonText(const Json& value);

// Escapes a string the way the engine's JSON writer does: \" \\ \n \r \t \b \f, other control
// characters as \u00XX; everything else (including non-ASCII) as it is.
std::string EscapeLocJsonString(std::string_view utf8);

// Parses JSON text (already decoded to UTF-8). Fails with a message when it is not valid JSON, its
// root is not an object, or it nests deeper than 256 levels.
LocStatus ParseLocJsonText(std::string_view utf8, Json& out);

// Reads a file in UTF-16LE with a byte-order mark or UTF-8 (with or without one) and parses it.
LocStatus ReadLocJsonFile(const std::string& path, Json& out);

// The file bytes the engine writes for this text: UTF-16LE with a byte-order mark.
std::vector<uint8_t> EncodeLocJsonFile(std::string_view utf8Text);

// Writes the value to the file in the engine's layout and encoding, replacing the file only once
// the new content is complete.
LocStatus WriteLocJsonFile(const std::string& path, const Json& value);

} // namespace parlo::loc

#pragma once

// The JSON text form of the engine's localization files (manifests and archives): tab-indented,
// CRLF line ends, "Name": value pairs, an object that is the value of a field opened on the next
// line at the field's indentation, arrays opened on the field's line, no line end after the final
// '}', non-ASCII characters written as they are; stored as UTF-16LE with a byte-order mark.

#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Status.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::loc
{

// Field order matters in these files, so every JSON value keeps it.
using Json = nlohmann::ordered_json;

// Failures of the functions below and of the manifest and archive readers and writers: Corrupt for
// content that is not what it must be, NotFound for a missing file, PermissionDenied or IoError
// (with the system's reason) when the system refuses a read or write; the message names the file.
// Files are read and written only through the file-system port they are given.

// Writes `value` in the engine's layout (see above) as UTF-8 text.
std::string WriteLocJsonText(const Json& value);

// Escapes a string the way the engine's JSON writer does: \" \\ \n \r \t \b \f, other control
// characters as \u00XX; everything else (including non-ASCII) as it is.
std::string EscapeLocJsonString(std::string_view utf8);

// Parses JSON text (already decoded to UTF-8): a JSON object, or Corrupt when it is not valid JSON,
// its root is not an object, or it nests deeper than 256 levels.
Result<Json> ParseLocJsonText(std::string_view utf8);

// The file-system port's failure on `path` in the words of these files' messages: of the port's
// kind, "<action> <path>: <the port's reason>" ("cannot write <path>: the file is read-only").
Status LocFileFailure(const Status& failure, std::string_view action, const std::string& path);

// A whole file's bytes: NotFound "cannot read <path>: No such file or directory" when it is
// missing, else "cannot read <path>: <why>" when the system refuses the read.
Result<std::vector<uint8_t>> ReadLocFileBytes(IFileSystem& files, const std::string& path);

// Reads a file in UTF-16LE with a byte-order mark or UTF-8 (with or without one) and parses it; a
// parse failure's message starts with the path ("<path>: not valid JSON").
Result<Json> ReadLocJsonFile(IFileSystem& files, const std::string& path);

// The file bytes the engine writes for this text: UTF-16LE with a byte-order mark.
std::vector<uint8_t> EncodeLocJsonFile(std::string_view utf8Text);

// Writes the value to the file in the engine's layout and encoding, replacing the file only once
// the new content is complete ("cannot write <path>: <why>" when it cannot be).
Status WriteLocJsonFile(IFileSystem& files, const std::string& path, const Json& value);

} // namespace parlo::loc

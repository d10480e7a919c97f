#pragma once

// Inside Files: what Files.cpp asks of the operating system's part (FilesPosix.cpp or
// FilesWindows.cpp). UTF-8 paths meet std::filesystem through Utf8Path.h.

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/Utf8Path.h"

#include <filesystem>
#include <optional>
#include <string>

namespace parlo::Files::detail
{

// Saves unless the file already holds the bytes or is read-only. Without `exactMode` a new file gets
// `mode` (POSIX permission bits) less the umask and a replaced file keeps its own mode; with it the
// file gets `mode`. Windows has no such bits: there an exact mode without group and other bits gives
// the owner-only access list, a replaced file keeps its own, and `mode` is not used otherwise.
SaveResult Save(const std::string& path, const uint8_t* data, size_t size, unsigned mode, bool exactMode);

// Makes the folder that is to hold `path` (and the folders above it); nothing when it is there
// afterwards, else the failed save ("cannot create the folder <folder>: <reason>").
std::optional<SaveResult> MakeParentFolder(const std::string& path);

} // namespace parlo::Files::detail

#pragma once

// Inside Files: what Files.cpp asks of the operating system's part (FilesPosix.cpp or
// FilesWindows.cpp), and where UTF-8 paths meet std::filesystem.

#include "EngineLayer/Core/Files.h"

#include <filesystem>
#include <string>

namespace parlo::Files::detail
{

// Saves unless the file already holds the bytes or is read-only. Without `exactMode` a new file gets
// `mode` (POSIX permission bits) less the umask and a replaced file keeps its own mode; with it the
// file gets `mode`. Windows has no such bits: there `mode` is not used.
SaveResult Save(const std::string& path, const uint8_t* data, size_t size, unsigned mode, bool exactMode);

// A UTF-8 path as std::filesystem's path, and back: the bytes as they are on POSIX; on Windows the
// UTF-16 the system uses (a plain std::string would go through the ANSI code page there).
inline std::filesystem::path PathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8Of(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

} // namespace parlo::Files::detail

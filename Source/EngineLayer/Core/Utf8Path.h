#pragma once

// Where UTF-8 path text meets std::filesystem. A plain std::string given to std::filesystem::path is
// read in the ANSI code page on Windows (and a path's string() written back in UTF-8), so a folder
// named "Übersetzung" would come back garbled; these two keep the bytes UTF-8 on every system.

#include <filesystem>
#include <string>
#include <string_view>

namespace parlo
{

// The path named by UTF-8 text (on POSIX the bytes as they are; on Windows the UTF-16 the system uses).
inline std::filesystem::path Utf8Path(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path as UTF-8 text with '/' separators on every system.
inline std::string Utf8PathText(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

} // namespace parlo

/*
 * Implements the portable half of Files. Loads read the whole file through an ifstream. Saves
 * encode the text if needed and hand the bytes to the platform's detail::Save: 0666 with the
 * existing mode kept, or exactly 0600 for private text. The existence checks, deletes, listings
 * and copies use the error_code overloads of std::filesystem, so none of them throws. Each path
 * passes through Utf8Path on its way in.
 */
#include "EngineLayer/Core/Files.h"

#include "EngineLayer/Core/FilesPlatform.h"
#include "EngineLayer/Core/TextEncoding.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

// The operating system's part of these functions (saving, permissions, links, the process id) is in
// FilesPosix.cpp or FilesWindows.cpp, one picked by the build. Paths are UTF-8 everywhere: Utf8Path
// and Utf8PathText are where they meet std::filesystem.

namespace parlo::Files
{
namespace fs = std::filesystem;

namespace
{

std::vector<uint8_t> EncodeText(std::string_view text, bool utf16)
{
    // UTF-16 output is little-endian with a byte-order mark; otherwise the UTF-8 bytes are copied
    // unchanged, without a byte-order mark.
    if (utf16)
    {
        return EncodeUtf16LeWithBom(text);
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

std::optional<std::vector<uint8_t>> LoadBytes(const std::string& path)
{
    std::error_code ec;
    // Rejects folders, missing paths and paths whose status cannot be read before the file is
    // opened.
    if (!fs::is_regular_file(Utf8Path(path), ec))
    {
        return std::nullopt;
    }
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in)
    {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    char buffer[65536];
    // The last short chunk fails the read, but gcount still holds its length, so its bytes are
    // kept. For example, a 70000-byte file reads 65536 bytes, then 4464 with the read failing,
    // then 0, which ends the loop.
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0)
    {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    // Eof and fail are expected after the final short read; only bad() marks a real I/O error.
    if (in.bad())
    {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> LoadText(const std::string& path)
{
    std::optional<std::vector<uint8_t>> bytes = LoadBytes(path);
    if (!bytes)
    {
        return std::nullopt;
    }
    return DecodeTextFile(*bytes);
}

SaveResult SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // With exactMode false, a new file gets 0666 less the umask and a replaced file keeps its own
    // mode.
    return detail::Save(path, bytes.data(), bytes.size(), 0666, false);
}

SaveResult SaveBytes(const std::string& path, const uint8_t* data, size_t size)
{
    return detail::Save(path, data, size, 0666, false);
}

SaveResult SaveText(const std::string& path, std::string_view text, bool utf16)
{
    const std::vector<uint8_t> bytes = EncodeText(text, utf16);
    return detail::Save(path, bytes.data(), bytes.size(), 0666, false);
}

SaveResult SaveTextPrivate(const std::string& path, std::string_view text, bool utf16)
{
    const std::vector<uint8_t> bytes = EncodeText(text, utf16);
    // With exactMode true, Save sets 0600 even on a writable file whose bytes are unchanged.
    return detail::Save(path, bytes.data(), bytes.size(), 0600, true);
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(Utf8Path(path), ec);
}

bool DirectoryExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(Utf8Path(path), ec);
}

bool Delete(const std::string& path)
{
    std::error_code ec;
    // Refuses folders up front, because fs::remove would also delete an empty directory.
    if (fs::is_directory(Utf8Path(path), ec))
    {
        return false; // only files are deleted here
    }
    fs::remove(Utf8Path(path), ec);
    // Success is judged by what remains, so a missing file counts as deleted. symlink_status makes
    // a dangling link left at the path count as still there.
    return !fs::exists(fs::symlink_status(Utf8Path(path), ec));
}

bool MakeDirectories(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(Utf8Path(path), ec);
    // Also true when the folder already existed; the error from create_directories is not used.
    return fs::is_directory(Utf8Path(path), ec);
}

std::vector<std::string> ListFiles(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    // A constructor error, such as a missing folder, ends the loop before its first step, giving
    // an empty list. An error part-way through ends the walk with the files found so far.
    for (fs::recursive_directory_iterator it(Utf8Path(folder), ec), end; !ec && it != end; it.increment(ec))
    {
        if (it->is_regular_file(ec))
        {
            files.push_back(Utf8PathText(it->path()));
        }
    }
    // Directory iteration order is unspecified; sorting makes the result the same on every call.
    std::sort(files.begin(), files.end());
    return files;
}

bool CopyFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::copy_file(Utf8Path(from), Utf8Path(to), fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool DeleteTree(const std::string& folder)
{
    std::error_code ec;
    fs::remove_all(Utf8Path(folder), ec);
    // remove_all also removes a plain file at the path; a missing path counts as gone.
    return !fs::exists(fs::symlink_status(Utf8Path(folder), ec));
}

std::optional<SaveResult> detail::MakeParentFolder(const std::string& path)
{
    const fs::path parent = Utf8Path(path).parent_path();
    // A bare name such as "a.txt" has no parent folder to make.
    if (parent.empty())
    {
        return std::nullopt;
    }
    std::error_code ec;
    fs::create_directories(parent, ec);
    // Checked after the create, so a folder that already existed, or was made meanwhile by another
    // writer, counts as success.
    if (fs::is_directory(parent, ec))
    {
        return std::nullopt;
    }
    return SaveResult{SaveOutcome::Failed,
                      "cannot create the folder " + Utf8PathText(parent) + (ec ? ": " + ec.message() : std::string())};
}

} // namespace parlo::Files

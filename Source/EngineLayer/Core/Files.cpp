#include "EngineLayer/Core/Files.h"

#include "EngineLayer/Core/TextEncoding.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace parlo::Files
{
namespace fs = std::filesystem;

namespace
{

// A name beside `path` that no other writer in this or another process picks at the same moment.
std::string TemporaryNameBeside(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random(std::random_device{}());
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), ".tmp%ld.%u.%08x", static_cast<long>(::getpid()), counter++,
                  static_cast<unsigned>(random()));
    return path + suffix;
}

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Writes the bytes to a new file beside `path` (created with `mode`, less the umask unless
// `exactMode`; a file replaced without `exactMode` keeps its own mode), flushes it to disk and
// renames it over `path`.
bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, mode_t mode, bool exactMode)
{
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty() && !MakeDirectories(parent.string()))
    {
        return false;
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary = TemporaryNameBeside(path);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
        {
            return false;
        }
    }
    if (fd < 0)
    {
        return false;
    }
    // A replaced file keeps its permissions (an owner-only file stays owner-only).
    struct stat existing
    {
    };
    if (!exactMode && ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    {
        mode = existing.st_mode & 07777;
        exactMode = true;
    }
    bool ok = (!exactMode || ::fchmod(fd, mode) == 0) && WriteAll(fd, data, size) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
    {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

std::vector<uint8_t> EncodeText(std::string_view text, bool utf16)
{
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
    if (!fs::is_regular_file(path, ec))
    {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0)
    {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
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

bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return ReplaceFile(path, bytes.data(), bytes.size(), 0666, false);
}

bool SaveBytes(const std::string& path, const uint8_t* data, size_t size)
{
    return ReplaceFile(path, data, size, 0666, false);
}

bool SaveText(const std::string& path, std::string_view text, bool utf16)
{
    const std::vector<uint8_t> bytes = EncodeText(text, utf16);
    return ReplaceFile(path, bytes.data(), bytes.size(), 0666, false);
}

bool SaveTextPrivate(const std::string& path, std::string_view text, bool utf16)
{
    const std::vector<uint8_t> bytes = EncodeText(text, utf16);
    return ReplaceFile(path, bytes.data(), bytes.size(), 0600, true);
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool DirectoryExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool Delete(const std::string& path)
{
    std::error_code ec;
    if (fs::is_directory(path, ec))
    {
        return false; // only files are deleted here
    }
    fs::remove(path, ec);
    return !fs::exists(fs::symlink_status(path, ec));
}

bool MakeDirectories(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

bool IsReadOnly(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string ReadProblem(const std::string& path)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
    {
        return std::string();
    }
    if (fs::is_directory(path, ec))
    {
        return "it is a folder";
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return std::strerror(errno);
    }
    ::close(fd);
    return std::string();
}

std::vector<std::string> ListFiles(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        if (it->is_regular_file(ec))
        {
            files.push_back(it->path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool CopyFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool LinkFile(const std::string& from, const std::string& to)
{
    return ::link(from.c_str(), to.c_str()) == 0;
}

bool MoveReplacing(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool DeleteTree(const std::string& folder)
{
    std::error_code ec;
    fs::remove_all(folder, ec);
    return !fs::exists(fs::symlink_status(folder, ec));
}

long ProcessId()
{
    return static_cast<long>(::getpid());
}

} // namespace parlo::Files

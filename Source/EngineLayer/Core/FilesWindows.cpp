// The Windows part of Files.h: saving through a temporary file moved over the target with
// MoveFileExW, read-only as the file attribute, hard links and the process id, all through the
// wide-character API with "\\?\" long paths. Windows has no permission bits: a private file (mode
// 0600, SaveTextPrivate) gets the owner-only access list (windows::MakeOwnerOnly), a replaced file
// keeps its own access list, and other modes are not used.

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/FilesPlatform.h"
#include "EngineLayer/Core/PlatformWindows.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace parlo::Files
{
namespace fs = std::filesystem;

namespace
{

SaveResult Refused(std::string step, unsigned long error)
{
    return {SaveOutcome::Failed, std::move(step) + ": " + windows::ErrorText(error)};
}

bool IsRegularFile(const std::wstring& longPath, uint64_t& size)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(longPath.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        return false;
    }
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

} // namespace

SaveResult detail::Save(const std::string& path, const uint8_t* data, size_t size, unsigned mode,
                        bool exactMode)
{
    // An exact mode without group or other bits is a private file: the owner-only access list.
    const bool ownerOnly = exactMode && (mode & 077) == 0;
    const std::wstring target = windows::LongPath(path);
    uint64_t existingSize = 0;
    if (IsRegularFile(target, existingSize))
    {
        const bool readOnly = windows::IsReadOnlyFile(target);
        std::vector<uint8_t> current;
        if (existingSize == size && windows::ReadFileBytes(target, current) == 0 && current.size() == size &&
            std::equal(current.begin(), current.end(), data))
        {
            if (ownerOnly && !readOnly)
            {
                if (const unsigned long error = windows::MakeOwnerOnly(target); error != 0)
                {
                    return Refused("cannot set its permissions", error);
                }
            }
            return {SaveOutcome::Unchanged, {}};
        }
        if (readOnly)
        {
            return {SaveOutcome::ReadOnly, "the file is read-only"};
        }
    }
    if (std::optional<SaveResult> refused = detail::MakeParentFolder(path))
    {
        return *refused;
    }
    if (const unsigned long error =
            windows::ReplaceFileBytes(target, std::span(data, size),
                                      ownerOnly ? windows::FileAccess::OwnerOnly : windows::FileAccess::Keep);
        error != 0)
    {
        return Refused("cannot replace it", error);
    }
    return {SaveOutcome::Written, {}};
}

bool IsReadOnly(const std::string& path)
{
    return windows::IsReadOnlyFile(windows::LongPath(path));
}

std::string ReadProblem(const std::string& path)
{
    const std::wstring native = windows::LongPath(path);
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        return std::string();
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        return "it is a folder";
    }
    HANDLE file = ::CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return windows::ErrorText(::GetLastError());
    }
    ::CloseHandle(file);
    return std::string();
}

std::string CreateProblem(const std::string& path)
{
    // OPEN_ALWAYS keeps an existing file's bytes; a file made only to find out goes again.
    const std::wstring native = windows::LongPath(path);
    HANDLE file = ::CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return windows::ErrorText(::GetLastError());
    }
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    ::CloseHandle(file);
    if (!existed)
    {
        ::DeleteFileW(native.c_str());
    }
    return std::string();
}

bool LinkFile(const std::string& from, const std::string& to)
{
    return ::CreateHardLinkW(windows::LongPath(to).c_str(), windows::LongPath(from).c_str(), nullptr) != 0;
}

bool MoveReplacing(const std::string& from, const std::string& to)
{
    return ::MoveFileExW(windows::LongPath(from).c_str(), windows::LongPath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::FILE* OpenForAppend(const std::string& path)
{
    // Text mode: the C runtime writes each '\n' as "\r\n". 'N': not inherited by child processes.
    return ::_wfopen(windows::LongPath(path).c_str(), L"aN");
}

std::string MakeTemporaryFolder(const std::string& prefix)
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
    {
        return {};
    }
    const std::string base = windows::Utf8(std::wstring_view(temp, length));
    // CreateDirectoryW refuses a folder that exists: the first name no one else has made is ours.
    for (unsigned attempt = 0; attempt < 100; ++attempt)
    {
        const std::string path = Utf8PathText(Utf8Path(base + prefix + std::to_string(::GetCurrentProcessId()) +
                                                       "-" + std::to_string(::GetTickCount64() + attempt)));
        if (::CreateDirectoryW(windows::LongPath(path).c_str(), nullptr))
        {
            return path;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
        {
            return {};
        }
    }
    return {};
}

long ProcessId()
{
    return static_cast<long>(::GetCurrentProcessId());
}

} // namespace parlo::Files

/*
 * Converts text between UTF-8 and UTF-16, builds "\\?\" system paths, words system error codes as
 * Status, and reads and atomically replaces files under a chosen access list. ReplaceFileBytes and
 * MakeOwnerOnly each hold a SecurityDescriptor on the stack. BuildOwnerOnly assembles an
 * owner-only list from the process token, and KeepOwnListOf takes over an existing file's list.
 * Get then hands whichever is present to CreateFileW or SetKernelObjectSecurity while the object
 * is alive. Errors travel as DWORD codes, which FromWindowsError words through ErrorText and
 * MessageText.
 */
#include "EngineLayer/Core/PlatformWindows.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>

namespace parlo::windows
{

std::wstring Wide(std::string_view utf8)
{
    if (utf8.empty())
    {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // Called with no buffer, it returns the needed count of UTF-16 units. The length is passed
    // explicitly, so no terminator is counted or written.
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), needed);
    return wide;
}

std::string Utf8(std::wstring_view wide)
{
    if (wide.empty())
    {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    // Same two-call pattern, counting UTF-8 bytes.
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

std::wstring LongPath(std::string_view utf8)
{
    std::wstring native = Wide(utf8);
    // The "\\?\" prefix turns off the system's own conversion of '/', so separators are converted
    // here.
    std::replace(native.begin(), native.end(), L'/', L'\\');
    // rfind(x, 0) == 0 tests "starts with". Long-path and device-path forms are returned
    // unchanged.
    if (native.empty() || native.rfind(L"\\\\?\\", 0) == 0 || native.rfind(L"\\\\.\\", 0) == 0)
    {
        return native;
    }
    // With no buffer, it returns the size including the terminating null. On failure the
    // unconverted text is used.
    const DWORD needed = ::GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
    {
        return native;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(native.c_str(), needed, full.data(), nullptr);
    // The second call returns the length without the null. A result not below needed means the
    // buffer did not fit.
    if (length == 0 || length >= needed)
    {
        return native;
    }
    full.resize(length);
    // "\\server\share\a" becomes "\\?\UNC\server\share\a", and "C:\Game\a.ini" becomes
    // "\\?\C:\Game\a.ini".
    if (full.rfind(L"\\\\", 0) == 0)
    {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::optional<std::string> MessageText(unsigned long error, const wchar_t* module)
{
    // A module that is not loaded gives null, leaving only the system's table.
    HMODULE source = module != nullptr ? ::GetModuleHandleW(module) : nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    if (source != nullptr)
    {
        flags |= FORMAT_MESSAGE_FROM_HMODULE;
    }
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call allocates the text and stores its address
    // through the buffer argument, hence the cast of &buffer. It is freed with LocalFree.
    const DWORD length =
        ::FormatMessageW(flags, source, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr)
    {
        text = Utf8(std::wstring_view(buffer, length));
    }
    if (buffer != nullptr)
    {
        ::LocalFree(buffer);
    }
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    {
        text.pop_back();
    }
    if (text.empty())
    {
        return std::nullopt;
    }
    return text;
}

std::string ErrorText(unsigned long error)
{
    // When no table has a text, the code itself is worded, e.g. "system error 12345".
    return MessageText(error).value_or("system error " + std::to_string(error));
}

Status FromWindowsError(unsigned long error, std::string_view action, std::string_view path)
{
    std::string message(action);
    // With an empty path no space is added, giving "<action>: <text>".
    if (!path.empty())
    {
        message += ' ';
        message += path;
    }
    message += ": ";
    message += ErrorText(error);
    // The code chooses only the Status kind; the message is the same for every kind.
    switch (error)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        return Status::NotFound(std::move(message));
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return Status::PermissionDenied(std::move(message));
    default:
        return Status::IoError(std::move(message));
    }
}

bool IsReadOnlyFile(const std::wstring& longPath)
{
    // A missing or inaccessible path gives INVALID_FILE_ATTRIBUTES and so false. Folders are never
    // reported read-only.
    const DWORD attributes = ::GetFileAttributesW(longPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

namespace
{

// A security descriptor that stays valid as long as this object: either one built here (the
// owner-only one) or one the system allocated (an existing file's, freed with LocalFree).
class SecurityDescriptor
{
public:
    SecurityDescriptor() = default;
    // Copies are refused because the destructor frees system_ and absolute_ points into this
    // object's acl_.
    SecurityDescriptor(const SecurityDescriptor&) = delete;
    SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
    ~SecurityDescriptor()
    {
        if (system_ != nullptr)
        {
            ::LocalFree(system_);
        }
    }

    // The descriptor, or null when there is none (the file gets its folder's access list).
    PSECURITY_DESCRIPTOR Get() { return system_ != nullptr ? system_ : built_ ? &absolute_ : nullptr; }

    // Builds the owner-only descriptor (see MakeOwnerOnly). 0, or the system's error code.
    DWORD BuildOwnerOnly()
    {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        {
            return ::GetLastError();
        }
        // The first GetTokenInformation call fails on purpose and only reports the TOKEN_USER size
        // into size.
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.resize(size);
        const BOOL gotUser = ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
        // The error is read before CloseHandle, which may change the last error.
        const DWORD tokenError = gotUser ? 0 : ::GetLastError();
        ::CloseHandle(token);
        if (!gotUser)
        {
            return tokenError;
        }
        // The SID lies inside user_'s buffer.
        PSID userSid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        DWORD systemSize = SECURITY_MAX_SID_SIZE;
        DWORD administratorsSize = SECURITY_MAX_SID_SIZE;
        if (!::CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid_, &systemSize) ||
            !::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administratorsSid_,
                                  &administratorsSize))
        {
            return ::GetLastError();
        }
        const PSID sids[] = {userSid, systemSid_, administratorsSid_};
        DWORD aclSize = sizeof(ACL);
        for (PSID sid : sids)
        {
            // ACCESS_ALLOWED_ACE ends in a DWORD where the SID begins, so each entry is the struct
            // less that DWORD plus the SID's own length, for three entries.
            aclSize += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
        }
        // absolute_ only points at this list, so acl_ must keep its buffer once the DACL is set.
        acl_.assign(aclSize, 0);
        PACL acl = reinterpret_cast<PACL>(acl_.data());
        if (!::InitializeAcl(acl, aclSize, ACL_REVISION))
        {
            return ::GetLastError();
        }
        for (PSID sid : sids)
        {
            if (!::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid))
            {
                return ::GetLastError();
            }
        }
        // Protected: the folder's inheritable entries do not flow into the file's list.
        if (!::InitializeSecurityDescriptor(&absolute_, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&absolute_, TRUE, acl, FALSE) ||
            !::SetSecurityDescriptorControl(&absolute_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        {
            return ::GetLastError();
        }
        // Get returns &absolute_ only after every step succeeded.
        built_ = true;
        return 0;
    }

    // Keeps the access list of the file at `longPath` when it is not simply its folder's (protected,
    // or with entries of its own); leaves the descriptor empty otherwise, also when there is no file
    // or its list cannot be read.
    void KeepOwnListOf(const std::wstring& longPath)
    {
        // READ_CONTROL is enough to read the list, and full sharing lets this work while others
        // have the file open. A missing file ends here with nothing kept.
        HANDLE file = ::CreateFileW(longPath.c_str(), READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
        {
            return;
        }
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // The system allocates descriptor and dacl points into it, so LocalFree of descriptor
        // releases both.
        const DWORD error = ::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                              nullptr, &dacl, nullptr, &descriptor);
        ::CloseHandle(file);
        if (error != ERROR_SUCCESS)
        {
            return;
        }
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        // A protected list is the file's own. Otherwise any entry without INHERITED_ACE makes it
        // so.
        bool ownList = ::GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                       (control & SE_DACL_PROTECTED) != 0;
        for (DWORD index = 0; !ownList && dacl != nullptr && index < dacl->AceCount; ++index)
        {
            ACE_HEADER* ace = nullptr;
            ownList =
                ::GetAce(dacl, index, reinterpret_cast<void**>(&ace)) && (ace->AceFlags & INHERITED_ACE) == 0;
        }
        // A null list (everyone may do anything) is never carried over: the folder's is safer.
        if (ownList && dacl != nullptr)
        {
            // Ownership passes to system_, which the destructor frees.
            system_ = descriptor;
        }
        else
        {
            ::LocalFree(descriptor);
        }
    }

private:
    // Get prefers this over absolute_.
    PSECURITY_DESCRIPTOR system_ = nullptr;
    bool built_ = false;
    SECURITY_DESCRIPTOR absolute_{};
    std::vector<uint8_t> user_;
    std::vector<uint8_t> acl_;
    alignas(DWORD) BYTE systemSid_[SECURITY_MAX_SID_SIZE]{};
    alignas(DWORD) BYTE administratorsSid_[SECURITY_MAX_SID_SIZE]{};
};

} // namespace

unsigned long MakeOwnerOnly(const std::wstring& longPath)
{
    SecurityDescriptor descriptor;
    if (const DWORD error = descriptor.BuildOwnerOnly(); error != 0)
    {
        return error;
    }
    // WRITE_DAC is what allows the access list to be replaced.
    HANDLE file = ::CreateFileW(longPath.c_str(), READ_CONTROL | WRITE_DAC,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return ::GetLastError();
    }
    // The descriptor as it is, its protection included. (SetSecurityInfo does the same on Windows,
    // but Wine merges the folder's inheritable entries into the list it sets.)
    DWORD error = 0;
    if (!::SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor.Get()))
    {
        error = ::GetLastError();
    }
    ::CloseHandle(file);
    return error;
}

unsigned long ReplaceFileBytes(const std::wstring& longPath, std::span<const uint8_t> bytes,
                               FileAccess access)
{
    SecurityDescriptor descriptor;
    if (access == FileAccess::OwnerOnly)
    {
        if (const DWORD error = descriptor.BuildOwnerOnly(); error != 0)
        {
            return error;
        }
    }
    else
    {
        descriptor.KeepOwnListOf(longPath);
    }
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor.Get(), FALSE};
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random(std::random_device{}());
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    // CREATE_NEW fails with ERROR_FILE_EXISTS when the name is taken, so a fresh name is tried, up
    // to 16 times. Any other error returns at once, with no temporary file made.
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt)
    {
        wchar_t suffix[64];
        std::swprintf(suffix, 64, L".tmp%lu.%u.%08x", static_cast<unsigned long>(::GetCurrentProcessId()),
                      counter++, static_cast<unsigned>(random()));
        temporary = longPath + suffix;
        // Share mode 0 keeps other handles off the file while it is written. With no descriptor,
        // null attributes let it inherit its folder's list.
        file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0,
                             descriptor.Get() != nullptr ? &security : nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
        {
            return ::GetLastError();
        }
    }
    if (file == INVALID_HANDLE_VALUE)
    {
        return ERROR_FILE_EXISTS;
    }
    DWORD error = 0;
    size_t offset = 0;
    while (error == 0 && offset < bytes.size())
    {
        // WriteFile takes a DWORD count, so the bytes go in pieces of at most 1 GiB; 3 GiB takes
        // three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - offset, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + offset, chunk, &written, nullptr))
        {
            error = ::GetLastError();
        }
        // The offset advances by what was actually written, which may be less than the chunk.
        offset += written;
    }
    // The bytes are on disk before the move, so the target never names unflushed data.
    if (error == 0 && !::FlushFileBuffers(file))
    {
        error = ::GetLastError();
    }
    if (!::CloseHandle(file) && error == 0)
    {
        error = ::GetLastError();
    }
    // MOVEFILE_WRITE_THROUGH returns only once the move itself is on disk.
    if (error == 0 &&
        !::MoveFileExW(temporary.c_str(), longPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        error = ::GetLastError();
    }
    // Any failure after creation deletes the temporary file, and the target was not touched.
    if (error != 0)
    {
        ::DeleteFileW(temporary.c_str());
    }
    return error;
}

unsigned long ReadFileBytes(const std::wstring& longPath, std::vector<uint8_t>& bytes)
{
    const DWORD attributes = ::GetFileAttributesW(longPath.c_str());
    // A folder is refused up front with its own code rather than whatever CreateFileW would report
    // for it.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        return ERROR_DIRECTORY;
    }
    HANDLE file = ::CreateFileW(longPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return ::GetLastError();
    }
    // bytes is cleared only after the open succeeded, so a failed open leaves it as it was.
    bytes.clear();
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file, &size))
    {
        // The size only reserves capacity. Reading goes until ReadFile returns 0 bytes, so a file
        // whose size changes meanwhile is still read to its end.
        bytes.reserve(static_cast<size_t>(size.QuadPart));
    }
    DWORD error = 0;
    uint8_t buffer[65536];
    for (;;)
    {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr))
        {
            // On a read error, bytes keeps what was read so far.
            error = ::GetLastError();
            break;
        }
        if (got == 0)
        {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::CloseHandle(file);
    return error;
}

} // namespace parlo::windows

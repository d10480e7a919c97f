/*
 * Checks that a file is readable by its owner alone. On POSIX it compares the permission bits with
 * 0600. On Windows it reads the file's access list into an AccessList and compares it with
 * OwnerOnlyEntries. It first asks AccessListsNotKept, which writes and reads back a probe file in
 * the same folder, whether a protected list survives. If it does, the exact list is required;
 * otherwise a looser check runs. Each check returns "" for success, else a message.
 */
#include "EngineLayer/Testing/OwnerOnlyFile.h"

#ifdef _WIN32
#include "EngineLayer/Core/PlatformWindows.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#else
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace parlo::testing
{

#ifdef _WIN32

namespace
{

constexpr const char* kSystemSid = "S-1-5-18";
constexpr const char* kAdministratorsSid = "S-1-5-32-544";

// "?" on failure, so a bad entry still shows in messages but never equals a real SID; the
// system-allocated buffer is copied to UTF-8, then freed.
std::string SidText(PSID sid)
{
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text))
    {
        return "?";
    }
    std::string result = windows::Utf8(text);
    ::LocalFree(text);
    return result;
}

// Every ACE that GetAce returns gives an entry, but only allowing and denying ones get a mask and
// SID; other kinds keep an empty Sid and zero Mask, so they still make the list differ from the
// expected one.
AccessList ListOf(PSECURITY_DESCRIPTOR descriptor, PACL dacl)
{
    AccessList list;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // Unreadable control bits count as unprotected.
    list.bProtected =
        ::GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
    wchar_t* text = nullptr;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                               DACL_SECURITY_INFORMATION, &text, nullptr))
    {
        list.Text = windows::Utf8(text);
        ::LocalFree(text);
    }
    for (DWORD index = 0; dacl != nullptr && index < dacl->AceCount; ++index)
    {
        ACE_HEADER* ace = nullptr;
        if (!::GetAce(dacl, index, reinterpret_cast<void**>(&ace)))
        {
            continue;
        }
        AccessEntry entry;
        entry.bInherited = (ace->AceFlags & INHERITED_ACE) != 0;
        entry.bAllows = ace->AceType == ACCESS_ALLOWED_ACE_TYPE;
        if (ace->AceType == ACCESS_ALLOWED_ACE_TYPE || ace->AceType == ACCESS_DENIED_ACE_TYPE)
        {
            // Both kinds share the layout: header, mask, the SID from SidStart on.
            auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
            entry.Mask = allowed->Mask;
            entry.Sid = SidText(&allowed->SidStart);
        }
        list.Entries.push_back(entry);
    }
    return list;
}

bool IsOneOf(const std::string& sid, const std::vector<AccessEntry>& entries)
{
    return std::any_of(entries.begin(), entries.end(), [&](const AccessEntry& e) { return e.Sid == sid; });
}

} // namespace

// First query fails but reports the needed size; the second fills a buffer of that size. Gives ""
// when the token cannot be opened or the query fails.
std::string CurrentUserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    {
        return {};
    }
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<uint8_t> user(size);
    const bool got = ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    return got ? SidText(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) : std::string();
}

// OwnerOnlyProblem compares with operator==, element by element, so this order and the
// not-inherited flags must match what the writers produce.
std::vector<AccessEntry> OwnerOnlyEntries()
{
    return {{CurrentUserSid(), true, FILE_ALL_ACCESS, false},
            {kSystemSid, true, FILE_ALL_ACCESS, false},
            {kAdministratorsSid, true, FILE_ALL_ACCESS, false}};
}

// READ_CONTROL with every share mode lets the read succeed while the file is open elsewhere; dacl
// points into descriptor, so ListOf runs before it is freed.
AccessList AccessListOf(const std::string& path)
{
    HANDLE file = ::CreateFileW(windows::LongPath(path).c_str(), READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return {};
    }
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = ::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                          &dacl, nullptr, &descriptor);
    ::CloseHandle(file);
    if (error != ERROR_SUCCESS)
    {
        return {};
    }
    AccessList list = ListOf(descriptor, dacl);
    ::LocalFree(descriptor);
    return list;
}

// Writes a probe protected with one allow-full-access entry for the user, reads it back and
// deletes it; only a protected list holding exactly that entry counts as kept.
std::string AccessListsNotKept(const std::string& folder)
{
    std::string base = folder;
    // Adds a separator unless one is there; "" stays "", so the probe lands in the current
    // directory.
    if (!base.empty() && base.back() != '/' && base.back() != '\\')
    {
        base += '/';
    }
    const std::string probe = base + "access-list-probe.tmp";
    const std::wstring written = L"D:P(A;;FA;;;" + windows::Wide(CurrentUserSid()) + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(written.c_str(), SDDL_REVISION_1, &descriptor,
                                                                nullptr))
    {
        return "cannot build the access list " + windows::Utf8(written) + ": " +
               windows::ErrorText(::GetLastError());
    }
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    const std::wstring native = windows::LongPath(probe);
    HANDLE file = ::CreateFileW(native.c_str(), GENERIC_WRITE, 0, &security, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // Saved before LocalFree so the message reports the create error.
    const DWORD createError = ::GetLastError();
    ::LocalFree(descriptor);
    if (file == INVALID_HANDLE_VALUE)
    {
        return "cannot make " + probe + ": " + windows::ErrorText(createError);
    }
    ::CloseHandle(file);
    const AccessList read = AccessListOf(probe);
    ::DeleteFileW(native.c_str());
    if (read.bProtected && read.Entries.size() == 1 && read.Entries[0].Sid == CurrentUserSid())
    {
        return {};
    }
    return "this system does not keep a file's access list (as Wine, which turns it into Unix permission "
           "bits): a file made with " +
           windows::Utf8(written) + " reads back as " + (read.Text.empty() ? "nothing" : read.Text);
}

std::string OwnerOnlyProblem(const std::string& path)
{
    const AccessList list = AccessListOf(path);
    if (list.Text.empty())
    {
        return "cannot read the access list of " + path;
    }
    const std::vector<AccessEntry> expected = OwnerOnlyEntries();
    const size_t slash = path.find_last_of("/\\");
    // The probe runs beside the file, or in "." for a bare name.
    const std::string notKept = AccessListsNotKept(slash == std::string::npos ? "." : path.substr(0, slash));
    if (notKept.empty())
    {
        // Strict case: protected, and equal to the three expected entries in order.
        if (!list.bProtected)
        {
            return "the access list " + list.Text + " is not protected: it takes entries from the folder";
        }
        if (list.Entries != expected)
        {
            return "the access list " + list.Text + " is not full control for exactly the user " +
                   expected[0].Sid + ", SYSTEM and Administrators";
        }
        return {};
    }
    // Loose case: only allowing entries are screened, so denying entries pass and the SYSTEM or
    // Administrators entries may be absent.
    for (const AccessEntry& entry : list.Entries)
    {
        if (entry.bAllows && !IsOneOf(entry.Sid, expected))
        {
            return "the access list " + list.Text + " lets " + entry.Sid + " in";
        }
    }
    // The mask must be exactly FILE_ALL_ACCESS.
    const bool userHasFullControl =
        std::any_of(list.Entries.begin(), list.Entries.end(),
                    [&](const AccessEntry& e)
                    { return e.bAllows && e.Sid == expected[0].Sid && e.Mask == FILE_ALL_ACCESS; });
    if (!userHasFullControl)
    {
        return "the access list " + list.Text + " does not give the user " + expected[0].Sid +
               " full control";
    }
    return {};
}

#else

std::string OwnerOnlyProblem(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
    {
        return "cannot examine " + path + ": " + std::strerror(errno);
    }
    // 07777 keeps the setuid, setgid and sticky bits, so 04600 fails as "mode 4600"; 0644 gives
    // "mode 0644".
    const unsigned mode = info.st_mode & 07777;
    if (mode == 0600)
    {
        return {};
    }
    // mode is at most 07777, so "mode " plus four digits fits.
    char text[16];
    std::snprintf(text, sizeof text, "mode %04o", mode);
    return text;
}

std::string AccessListsNotKept(const std::string& /*folder*/)
{
    return {};
}

#endif

} // namespace parlo::testing

#pragma once

// Whether a file is its owner's alone, as an owner-only write leaves it (WriteOptions::bOwnerOnly,
// Files::SaveTextPrivate), read back from the system: the permission bits on POSIX, the access list
// on Windows. For tests on both systems:
//
//   EXPECT_EQ(OwnerOnlyProblem(path), "");

#include <cstdint>
#include <string>
#include <vector>

namespace parlo::testing
{

// Empty when the file at `path` is owner-only, else what is wrong ("mode 0644", "the access list
// D:(A;ID;FA;;;SY)... is inherited from the folder", "cannot read ...").
//   - POSIX: mode 0600.
//   - Windows: a protected access list of exactly three entries granting full control, none
//     inherited: the current user, SYSTEM and the Administrators group. Where the system does not
//     keep access lists (AccessListsNotKept) only what it reads back can be checked: no entry lets in
//     anyone but those three, and the current user has full control.
std::string OwnerOnlyProblem(const std::string& path);

// Why the system does not keep the access list a program gives a file in `folder`, found out by
// writing a file there with a protected one and reading it back: Wine turns it into Unix permission
// bits and reads back a list it makes up from them, never protected. Empty when the list is kept,
// and always on POSIX.
std::string AccessListsNotKept(const std::string& folder);

#ifdef _WIN32
// One entry of a file's access list. Sid is the string form ("S-1-5-18").
struct AccessEntry
{
    std::string Sid;
    bool bAllows = false; // an allowing entry (else a denying one, or another kind)
    uint32_t Mask = 0;
    bool bInherited = false;

    bool operator==(const AccessEntry&) const = default;
};

struct AccessList
{
    bool bProtected = false; // inherits nothing from the folder
    std::vector<AccessEntry> Entries;
    std::string Text; // the list as the system writes it down (SDDL), for messages
};

// The access list of the file at `path`, or an empty Text and no entries when it cannot be read.
AccessList AccessListOf(const std::string& path);

// The user of this process's token, as a string SID.
std::string CurrentUserSid();

// The three entries of an owner-only access list, in the order the writers put them.
std::vector<AccessEntry> OwnerOnlyEntries();
#endif

} // namespace parlo::testing

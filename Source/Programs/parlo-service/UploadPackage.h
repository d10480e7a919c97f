#pragma once

// The upload body as the plugin makes it: a ZIP archive whose every byte was increased by 33, its
// members encrypted with the password prefix followed by the decimal "Rnd" header. Members are
// "<Target>/<Manifest>" and "<Target>/<Culture>/<Archive>". Opened here in memory only; member
// names are checked, never used as paths.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::service
{

struct UploadedFile
{
    std::string name; // as stored in the archive, e.g. "Game/es/Game.archive"
    std::string target;
    std::string culture; // empty for a manifest
    std::vector<uint8_t> bytes;
};

struct UploadLimits
{
    uint64_t maxUnpackedBytes = 1ull << 30;
    uint32_t maxMembers = 10000;
};

// The files of the upload, or nothing with a message for the caller in `error`: not a shifted ZIP
// archive, a wrong password, a damaged member, a member that is neither a manifest nor a culture
// archive, a repeated member, or more data than the limits allow.
std::optional<std::vector<UploadedFile>> OpenUpload(std::string_view body, const std::string& password,
                                                    const UploadLimits& limits, std::string& error);

// True for a target or culture name that may appear as one folder of a member name: letters,
// digits, '-', '_' and '.', not starting with '.'.
bool IsSafeFolderName(std::string_view name);

} // namespace parlo::service

#include "parloFileHelper.h"

#include "EngineLayer/Core/AsciiCase.h"
#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Json/JsonValue.h"
#include "LocalizationTools/Data/Archive.h"
#include "ZipArchive/Zip.h"
#include "parloBackupHistory.h"
#include "parloSetting.h"
#include "parloStepJournal.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

namespace
{

// Byte shifts of the transport files: added to the upload archive, taken off the returned one.
constexpr uint8_t kUploadShift = 33;
constexpr uint8_t kReturnedShift = 67;

using PackMember = FparloPackMember;

// The keys a gather script must have in [CommonSettings], in the order they are looked up, with the
// message that names a missing one.
struct RequiredKey
{
    const char* Key;
    const char* MissingMessage;
};
constexpr RequiredKey kRequiredGatherKeys[] = {
    {"SourcePath", "No source path specified."},
    {"DestinationPath", "No destination path specified."},
    {"ManifestName", "No manifest name specified."},
    {"ArchiveName", "No archive name specified."},
};

// Adds one source text to the survey's counts: its words (runs between white space) and characters
// (code points, counted from the UTF-8 lead bytes).
void CountSourceText(std::string_view text, FparloCultureSurvey& survey)
{
    bool inWord = false;
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
        {
            ++survey.Characters;
        }
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!space && !inWord)
        {
            ++survey.Words;
        }
        inWord = !space;
    }
}

std::string DescribeZipResult(ZipResult code)
{
    char16_t message[256];
    ZipDescribeResultWide(code, message, sizeof message / sizeof message[0]);
    return parlo::Utf16ToUtf8(message);
}

parlo::IFileSystem& Files()
{
    return *parlo::Engine().FileSystem;
}

// Why the gather script at `path` gave no value for `key`: missing, unreadable (`read` says why), or
// without the key.
std::string DescribeMissingGatherKey(const std::string& path, const parlo::Status& read, const char* key)
{
    if (read.IsNotFound())
    {
        return "the gather script " + path +
               " was not found: gather the target once (parlo translate runs GatherText when "
               "Auto_GatherText is on) or check the target's name in Config/DefaultEditor.ini";
    }
    if (!read.ok())
    {
        return "the gather script " + path + " could not be read: " + std::string(parlo::FailureReason(read));
    }
    return "the gather script " + path + " has no " + key + " in its [CommonSettings] section";
}

// `message` as a failure of the kind of `kind` (a failed read's, or Corrupt for one that succeeded).
parlo::Status FailureLike(const parlo::Status& kind, std::string message)
{
    switch (kind.code())
    {
    case parlo::StatusCode::NotFound:
        return parlo::Status::NotFound(std::move(message));
    case parlo::StatusCode::PermissionDenied:
        return parlo::Status::PermissionDenied(std::move(message));
    case parlo::StatusCode::IoError:
        return parlo::Status::IoError(std::move(message));
    case parlo::StatusCode::InvalidArgument:
        return parlo::Status::InvalidArgument(std::move(message));
    case parlo::StatusCode::Ok:
    case parlo::StatusCode::Corrupt:
        break;
    }
    return parlo::Status::Corrupt(std::move(message));
}

// The members of every Game target, in target order (manifest first, then each culture's archive),
// or the message of the first gather-script key that is missing (`detail` names the script).
std::optional<std::vector<PackMember>> ResolvePackMembers(parlo::Status& error, std::string& detail)
{
    const parlo::ProjectPaths& paths = parlo::Engine().Paths;
    std::vector<PackMember> members;
    for (const parlo::LocalizationTargetSettings& target : parlo::Engine().Localization->GetGameTargetSet())
    {
        const std::string configPath = parloFileHelper::GetGatherConfigPath(target);
        const parlo::Result<std::vector<uint8_t>> bytes = Files().ReadFile(configPath);
        const parlo::ConfigFile config = bytes ? parlo::ConfigFile::FromBytes(*bytes) : parlo::ConfigFile();

        std::string values[std::size(kRequiredGatherKeys)];
        for (size_t i = 0; i < std::size(kRequiredGatherKeys); ++i)
        {
            std::optional<std::string> value = config.GetString("CommonSettings", kRequiredGatherKeys[i].Key);
            if (!value)
            {
                error = FailureLike(bytes.status(), kRequiredGatherKeys[i].MissingMessage);
                detail = DescribeMissingGatherKey(configPath, bytes.status(), kRequiredGatherKeys[i].Key);
                parlo::LogLine(parlo::LogTemp, parlo::LogVerbosity::Error, error.message());
                parlo::LogLine(parlo::LogTemp, parlo::LogVerbosity::Log, detail);
                return std::nullopt;
            }
            values[i] = std::move(*value);
        }
        const std::string& sourcePath = values[0];
        const std::string& manifestName = values[2];
        const std::string& archiveName = values[3];

        // Scripts of the engine's own folder name paths under the engine; all others under the project.
        const bool isEngineScript =
            paths.HasEngine() &&
            parlo::StartsWithIgnoringCase(parlo::Paths::ConvertRelativePathToFull(configPath),
                                          parlo::Paths::ConvertRelativePathToFull(paths.EngineConfigDir()));
        const std::string sourceFolder =
            parlo::Paths::Combine(isEngineScript ? paths.EngineDir : paths.ProjectDir, sourcePath);

        members.push_back({parlo::Paths::Combine(target.Name, manifestName),
                           parlo::Paths::Combine(sourceFolder, manifestName), target.Name, std::string(),
                           false});
        const std::vector<parlo::CultureStatistics>& cultures = target.SupportedCulturesStatistics;
        for (size_t i = 0; i < cultures.size(); ++i)
        {
            const std::string& culture = cultures[i].CultureName;
            members.push_back({parlo::Paths::Combine(parlo::Paths::Combine(target.Name, culture), archiveName),
                               parlo::Paths::Combine(parlo::Paths::Combine(sourceFolder, culture), archiveName),
                               target.Name, culture, static_cast<int64_t>(i) == target.NativeCultureIndex});
        }
    }
    return members;
}

// The two archives of a packing, made in memory.
struct PackedArchives
{
    std::vector<uint8_t> Backup;
    std::vector<uint8_t> Upload;
};

// Room an archive made in memory needs beyond its members' bytes: per member two headers with the
// name, the encryption header and the data descriptor; Deflate may grow data that does not compress
// by a little; and the end record. The block is reserved, not filled, so a generous bound costs nothing.
constexpr uint64_t kArchiveRoomPerMember = 512;
constexpr uint64_t kArchiveRoom = 64 * 1024;

// A ZIP writer into memory, closed however the function using it ends.
class ArchiveInMemory
{
public:
    ArchiveInMemory(std::string shownPath, uint32_t capacity, const char* password)
        : ShownPath(std::move(shownPath)),
          Handle(ZipCreateArchive(nullptr, capacity, ZipLocation::Memory, password))
    {
    }
    ~ArchiveInMemory()
    {
        if (Handle != nullptr)
        {
            ZipClose(Handle);
        }
    }
    ArchiveInMemory(const ArchiveInMemory&) = delete;
    ArchiveInMemory& operator=(const ArchiveInMemory&) = delete;

    // The finished archive's bytes; ZIP library's message when it cannot be finished.
    parlo::Result<std::vector<uint8_t>> Finish()
    {
        void* block = nullptr;
        uint32_t length = 0;
        if (const ZipResult finished = ZipGetArchiveBytes(Handle, &block, &length); finished != ZipOk)
        {
            return parlo::Status::IoError("Could not write " + ShownPath + ": " +
                                          DescribeZipResult(finished));
        }
        const auto* bytes = static_cast<const uint8_t*>(block);
        return std::vector<uint8_t>(bytes, bytes + length);
    }

    const std::string ShownPath; // the file the archive is for, for messages
    ZipHandle* const Handle;
};

// Packs the members into the backup archive (no password) and the upload archive (with `password`),
// in memory. Each member goes into the upload archive and then into the backup archive, so that the
// ZIP library deflates its bytes once for both. Members whose source file does not exist are left
// out of both, and so are empty ones (the library takes no empty member from memory; an empty file
// holds nothing to translate), with a warning. `backupPath` and `uploadPath` name the archives in
// messages.
parlo::Result<PackedArchives> PackArchives(const std::vector<PackMember>& members, const char* password,
                                           const std::string& backupPath, const std::string& uploadPath)
{
    // Every source is read first: the archives are made in blocks that must hold them all.
    struct Source
    {
        const PackMember* Member;
        std::vector<uint8_t> Bytes;
    };
    std::vector<Source> sources;
    uint64_t capacity = kArchiveRoom;
    for (const PackMember& member : members)
    {
        parlo::Result<std::vector<uint8_t>> bytes = Files().ReadFile(member.SourcePath);
        if (!bytes)
        {
            // A file that is there but cannot be read (a folder, no permission) would otherwise be
            // left out as if it did not exist.
            if (bytes.status().IsNotFound())
            {
                continue;
            }
            return FailureLike(bytes.status(), "could not be read: " + member.SourcePath + ": " +
                                                   std::string(parlo::FailureReason(bytes.status())));
        }
        if (bytes->empty())
        {
            parlo::LogLine(parlo::LogTemp, parlo::LogVerbosity::Warning,
                           member.SourcePath + " is empty: it is not packed, as if it did not exist");
            continue;
        }
        capacity += bytes->size() + bytes->size() / 8 + 2 * member.Name.size() + kArchiveRoomPerMember;
        sources.push_back({&member, std::move(*bytes)});
    }
    if (capacity >= UINT32_MAX)
    {
        return parlo::Status::InvalidArgument(
            "Could not write " + uploadPath +
            ": the localization files are too large for one archive (4 GiB)");
    }

    ArchiveInMemory backup(backupPath, static_cast<uint32_t>(capacity), nullptr);
    ArchiveInMemory upload(uploadPath, static_cast<uint32_t>(capacity), password);
    for (const ArchiveInMemory* archive : {&backup, &upload})
    {
        if (archive->Handle == nullptr)
        {
            return parlo::Status::IoError("Could not create " + archive->ShownPath + ": " +
                                          DescribeZipResult(ZipLastWriterResult.load()));
        }
    }
    for (Source& source : sources)
    {
        const std::u16string name = parlo::Utf8ToUtf16(source.Member->Name);
        for (ArchiveInMemory* archive : {&upload, &backup})
        {
            // Any refusal (a name too long for the archive) would upload less than the project holds
            // without a word, so it stops the packing.
            const ZipResult added = ZipAddFromMemory(archive->Handle, name.c_str(), source.Bytes.data(),
                                                     static_cast<uint32_t>(source.Bytes.size()));
            if (added != ZipOk)
            {
                return parlo::Status::IoError("Could not add " + source.Member->SourcePath + " to " +
                                              archive->ShownPath + ": " + DescribeZipResult(added));
            }
        }
        std::vector<uint8_t>().swap(source.Bytes);
    }
    parlo::Result<std::vector<uint8_t>> backupBytes = backup.Finish();
    if (!backupBytes)
    {
        return backupBytes.status();
    }
    parlo::Result<std::vector<uint8_t>> uploadBytes = upload.Finish();
    if (!uploadBytes)
    {
        return uploadBytes.status();
    }
    return PackedArchives{std::move(*backupBytes), std::move(*uploadBytes)};
}

// One member of a returned archive, as checked before anything is written.
struct ReturnedMember
{
    int32_t Index = 0;
    std::string Name;      // the member's name, a path below the localization folder
    std::string ShownName; // how the user knows it: its name as stored in the archive
    std::string Refusal;   // why it is not written; empty when it is
    // The bytes of a member named *.archive (up to kMaxCheckedArchiveSize), kept for the check of its
    // translations.
    std::optional<std::vector<uint8_t>> Data;
};

// The largest archive member kept in memory for the check of its translations.
constexpr uint32_t kMaxCheckedArchiveSize = 256u * 1024 * 1024;

bool IsArchiveFileName(std::string_view name)
{
    constexpr std::string_view kSuffix = ".archive";
    return name.size() > kSuffix.size() &&
           parlo::EqualsIgnoringCase(name.substr(name.size() - kSuffix.size()), kSuffix);
}

// Why a member whose data is fine must still not be written: a name that points outside the
// localization folder (the reader made it safe, so it differs from the stored one), or one that
// names the backup archive or a work file of the run.
std::string RefusalOf(const std::u16string& stored, const std::u16string& safe)
{
    if (stored != safe || safe.empty())
    {
        return "its name points outside the localization folder";
    }
    const std::string name = parlo::Utf16ToUtf8(safe);
    if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
        parlo::StartsWithIgnoringCase(name, "parlo_"))
    {
        return "its name is that of the backup archive or a work file of the run";
    }
    return std::string();
}

// Lists the archive's members and reads each one's data whole (checking it against its CRC-32)
// without writing anything. Empty when every member reads; otherwise the first damaged member and
// why.
std::string ReadReturnedMembers(ZipHandle* archive, std::vector<ReturnedMember>& members)
{
    ZipEntryInfo entry{};
    const int32_t count = ZipGetEntry(archive, -1, &entry) == ZipOk ? entry.index : 0;
    std::vector<uint8_t> block(64 * 1024);
    for (int32_t index = 0; index < count; ++index)
    {
        const ZipResult found = ZipGetEntry(archive, index, &entry);
        if (found != ZipOk)
        {
            return "member " + std::to_string(index) + ": " + DescribeZipResult(found);
        }
        char16_t stored[ZipMaxPath];
        const ZipResult storedFound = ZipGetStoredName(archive, index, stored);
        if (storedFound != ZipOk)
        {
            return parlo::Utf16ToUtf8(entry.name) + ": " + DescribeZipResult(storedFound);
        }
        ZipResult read = ZipMore;
        std::optional<std::vector<uint8_t>> data;
        if (IsArchiveFileName(parlo::Utf16ToUtf8(entry.name)) &&
            entry.uncompressedSize <= kMaxCheckedArchiveSize)
        {
            // One byte more than its size, so that the whole member arrives in one block.
            data.emplace(static_cast<size_t>(entry.uncompressedSize) + 1);
            read = ZipExtractToMemory(archive, index, data->data(), static_cast<uint32_t>(data->size()));
            data->resize(entry.uncompressedSize);
            if (read != ZipOk)
            {
                data.reset();
            }
        }
        while (read == ZipMore)
        {
            read = ZipExtractToMemory(archive, index, block.data(), static_cast<uint32_t>(block.size()));
        }
        if (read != ZipOk)
        {
            return parlo::Utf16ToUtf8(stored) + ": " + DescribeZipResult(read);
        }
        ReturnedMember& member = members.emplace_back();
        member.Data = std::move(data);
        member.Index = index;
        member.Name = parlo::Utf16ToUtf8(entry.name);
        member.ShownName = parlo::Utf16ToUtf8(stored);
        member.Refusal = RefusalOf(stored, entry.name);
    }
    return std::string();
}

// The Game target cultures whose returned archives are checked: every culture of a target but its
// native one, whose archive holds the source texts themselves.
struct CheckedCulture
{
    std::string Target;
    std::string Culture;
};

std::vector<CheckedCulture> CulturesToCheck()
{
    std::vector<CheckedCulture> cultures;
    const TparloOrderedMap<std::string> natives = parloFileHelper::GetTargetNativeCultures();
    for (const auto& [target, names] : parloFileHelper::GetTargetCultures())
    {
        const std::string* native = natives.Find(target);
        for (const std::string& culture : names)
        {
            if (native == nullptr || *native != culture)
            {
                cultures.push_back({target, culture});
            }
        }
    }
    return cultures;
}

// The culture a member named <target>/<culture>/<file>.archive belongs to, when it is one to check.
std::optional<CheckedCulture> CheckedCultureOf(std::string member,
                                               const std::vector<CheckedCulture>& cultures)
{
    std::replace(member.begin(), member.end(), '\\', '/');
    const size_t first = member.find('/');
    const size_t second = first == std::string::npos ? first : member.find('/', first + 1);
    if (second == std::string::npos || member.find('/', second + 1) != std::string::npos ||
        !IsArchiveFileName(member))
    {
        return std::nullopt;
    }
    const std::string target = member.substr(0, first);
    const std::string culture = member.substr(first + 1, second - first - 1);
    for (const CheckedCulture& checked : cultures)
    {
        if (checked.Target == target && checked.Culture == culture)
        {
            return checked;
        }
    }
    return std::nullopt;
}

// Parses a returned culture archive's bytes (kept when the archive was read). Empty when it is an
// archive; otherwise why not.
std::string ParseReturnedCultureArchive(const ReturnedMember& member, parlo::loc::Archive& out)
{
    if (!member.Data)
    {
        return "it is larger than " + std::to_string(kMaxCheckedArchiveSize / (1024 * 1024)) + " MiB";
    }
    parlo::Result<parlo::loc::Archive> archive =
        parlo::loc::ParseArchiveText(parlo::DecodeTextFile(*member.Data));
    if (!archive)
    {
        return archive.status().message();
    }
    out = std::move(*archive);
    return std::string();
}

FparloPackResult PackFailure(parlo::Status failure)
{
    FparloPackResult result;
    result.Failure = std::move(failure);
    return result;
}

// The members of every Game target; nothing, with `failure` saying which gather script lacks which
// key, when one does.
std::optional<std::vector<PackMember>> MembersForPacking(FparloPackResult& failure)
{
    parlo::Status error;
    std::string detail;
    std::optional<std::vector<PackMember>> members = ResolvePackMembers(error, detail);
    if (!members)
    {
        failure = PackFailure(std::move(error));
        failure.Detail = std::move(detail);
    }
    return members;
}

// The objects of `node[name]`, in order; none when it is missing or not an array, and items that are
// not objects are skipped.
std::vector<const parlo::Json::JsonObject*> ObjectsOfArrayField(const parlo::Json::JsonObject& node,
                                                                const char* name)
{
    std::vector<const parlo::Json::JsonObject*> objects;
    if (const parlo::Json::JsonArray* items = node.FindArray(name))
    {
        for (const parlo::Json::JsonValue& item : *items)
        {
            if (const parlo::Json::JsonObject* object = item.AsObject())
            {
                objects.push_back(object);
            }
        }
    }
    return objects;
}

} // namespace

TparloOrderedMap<std::vector<std::string>> parloFileHelper::GetTargetCultures()
{
    TparloOrderedMap<std::vector<std::string>> cultures;
    for (const parlo::LocalizationTargetSettings& target : parlo::Engine().Localization->GetGameTargetSet())
    {
        std::vector<std::string> names;
        for (const parlo::CultureStatistics& culture : target.SupportedCulturesStatistics)
        {
            names.push_back(culture.CultureName);
        }
        cultures.Add(target.Name, std::move(names));
    }
    return cultures;
}

TparloOrderedMap<std::string> parloFileHelper::GetTargetNativeCultures()
{
    TparloOrderedMap<std::string> natives;
    for (const parlo::LocalizationTargetSettings& target : parlo::Engine().Localization->GetGameTargetSet())
    {
        const int32_t index = target.NativeCultureIndex;
        if (index >= 0 && static_cast<size_t>(index) < target.SupportedCulturesStatistics.size())
        {
            natives.Add(target.Name,
                        target.SupportedCulturesStatistics[static_cast<size_t>(index)].CultureName);
        }
    }
    return natives;
}

std::string parloFileHelper::GetLocalizationFolder()
{
    return parlo::Paths::Combine(parlo::Engine().Paths.ProjectDir, "Content/Localization");
}

std::string parloFileHelper::GetBackupArchivePath()
{
    return GetLocalizationFolder() + "/parlo_bak.zip";
}
std::string parloFileHelper::GetUploadArchivePath()
{
    return GetLocalizationFolder() + "/parlo_upload.zip";
}
std::string parloFileHelper::GetUploadTempFilePath()
{
    return GetLocalizationFolder() + "/parlo_upload_tmp.bin";
}
std::string parloFileHelper::GetProcessedArchivePath()
{
    return GetLocalizationFolder() + "/parlo_tmp_processed.bin";
}

std::string parloFileHelper::GetNewBackupArchivePath()
{
    return GetLocalizationFolder() + "/parlo_bak.zip.new";
}

std::string parloFileHelper::GetTargetDataFolder(const parlo::LocalizationTargetSettings& target)
{
    return GetLocalizationFolder() + "/" + target.Name;
}

void parloFileHelper::RemoveWorkFiles()
{
    for (const std::string& path :
         {GetUploadArchivePath(), GetUploadTempFilePath(), GetProcessedArchivePath(), GetNewBackupArchivePath()})
    {
        if (const parlo::Status removed = Files().RemoveFile(path); !removed.ok())
        {
            parlo::LogLine(parlo::LogTemp, parlo::LogVerbosity::Warning, removed.message());
        }
    }
}

std::string parloFileHelper::GetGatherConfigPath(const parlo::LocalizationTargetSettings& target)
{
    const parlo::ProjectPaths& paths = parlo::Engine().Paths;
    const std::string path = parlo::LocalizationConfigurationScript::GetGatherTextConfigPath(paths, target);
    return parlo::Paths::ConvertRelativePathToFull(
        parlo::Paths::IsAbsolute(path) ? path : parlo::Paths::Combine(paths.ProjectDir, path));
}

parlo::Result<std::vector<FparloPackMember>> parloFileHelper::GetPackMembers()
{
    parlo::Status error;
    std::string detail;
    std::optional<std::vector<FparloPackMember>> members = ResolvePackMembers(error, detail);
    if (!members)
    {
        return detail.empty() ? error : FailureLike(error, error.message() + " (" + detail + ")");
    }
    return std::move(*members);
}

std::optional<std::vector<uint8_t>> parloFileHelper::ReadArchiveMember(ZipHandle* archive, int32_t index,
                                                                       uint32_t declaredSize,
                                                                       ZipResult& result)
{
    std::vector<uint8_t> data;
    std::vector<uint8_t> block(64 * 1024);
    do
    {
        result = ZipExtractToMemory(archive, index, block.data(), static_cast<uint32_t>(block.size()));
        if (result != ZipOk && result != ZipMore)
        {
            return std::nullopt;
        }
        const size_t filled = std::min<size_t>(block.size(), declaredSize - data.size());
        data.insert(data.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(filled));
    } while (result == ZipMore);
    return data;
}

std::string parloFileHelper::DescribeZipResult(ZipResult code)
{
    return ::DescribeZipResult(code);
}

std::string parloFileHelper::MakeUploadPassword(int32_t rnd)
{
    return UparloSetting::GetDefault().UploadPasswordPrefix + std::to_string(rnd);
}

FparloPackResult parloFileHelper::PackLocalizationForUpload(int32_t rnd)
{
    // Every target's script is checked before anything is written, so that a missing key leaves the
    // previous backup archive and no half-made files behind.
    FparloPackResult failure;
    const std::optional<std::vector<PackMember>> members = MembersForPacking(failure);
    if (!members)
    {
        return failure;
    }

    parlo::IFileSystem& files = Files();
    // A project without targets may have no localization folder yet; its (empty) archives still go there.
    if (const parlo::Status made = files.MakeFolders(GetLocalizationFolder()); !made.ok())
    {
        return PackFailure(made);
    }
    // The new backup is written beside the old one and replaces it only once it is complete. What an
    // earlier packing stopped half-way may have left goes first.
    const std::string backupPath = GetBackupArchivePath();
    const std::string newBackupPath = GetNewBackupArchivePath();
    const std::string tempPath = GetUploadTempFilePath();
    for (const std::string& leftOver : {newBackupPath, GetUploadArchivePath(), tempPath})
    {
        files.RemoveFile(leftOver);
    }

    const std::string password = MakeUploadPassword(rnd);
    parlo::Result<PackedArchives> packed =
        PackArchives(*members, password.c_str(), newBackupPath, GetUploadArchivePath());
    if (!packed)
    {
        return PackFailure(packed.status());
    }
    if (const parlo::Status written = files.WriteFile(newBackupPath, packed->Backup).status(); !written.ok())
    {
        files.RemoveFile(newBackupPath);
        return PackFailure(written);
    }
    if (const parlo::Status replaced = files.Rename(newBackupPath, backupPath); !replaced.ok())
    {
        files.RemoveFile(newBackupPath);
        return PackFailure(FailureLike(replaced, "Could not replace the backup archive " + backupPath + ": " +
                                                     std::string(parlo::FailureReason(replaced))));
    }

    std::vector<uint8_t>& bytes = packed->Upload;
    for (uint8_t& byte : bytes)
    {
        byte = static_cast<uint8_t>(byte + kUploadShift);
    }
    if (const parlo::Status written = files.WriteFile(tempPath, bytes).status(); !written.ok())
    {
        return PackFailure(FailureLike(written, "Could not write the upload file " + tempPath + ": " +
                                                    std::string(parlo::FailureReason(written))));
    }
    // The history keeps this backup beyond the next packing; a copy that cannot be kept costs the
    // history one entry, not the run.
    if (const parlo::Result<std::string> kept = parloBackupHistory::AddCopy(backupPath, rnd); !kept)
    {
        parlo::LogLine(parlo::LogTemp, parlo::LogVerbosity::Warning,
                       "The backup " + backupPath +
                           " was not kept in the backup history: " + kept.status().message());
    }
    FparloPackResult result;
    result.UploadFilePath = tempPath;
    return result;
}

FparloApplyResult parloFileHelper::ApplyTranslatedArchive(std::string path)
{
    FparloApplyResult result;
    parlo::IFileSystem& files = Files();
    parlo::Result<std::vector<uint8_t>> bytes = files.ReadFile(path);
    if (!bytes)
    {
        result.Failure = FailureLike(bytes.status(), "Could not read the returned archive " + path + ": " +
                                                         std::string(parlo::FailureReason(bytes.status())));
        return result;
    }
    for (uint8_t& byte : *bytes)
    {
        byte = static_cast<uint8_t>(byte - kReturnedShift);
    }
    // The work file holds the plain archive afterwards, for a look at what was applied.
    if (const parlo::Status written = files.WriteFile(path, *bytes).status(); !written.ok())
    {
        result.Failure = FailureLike(written, "Could not write the returned archive " + path + ": " +
                                                  std::string(parlo::FailureReason(written)));
        return result;
    }

    ZipHandle* archive =
        ZipOpenArchive(bytes->data(), static_cast<uint32_t>(bytes->size()), ZipLocation::Memory, nullptr);
    if (archive == nullptr)
    {
        result.Failure = parlo::Status::Corrupt("The returned archive could not be opened: " +
                                                DescribeZipResult(ZipLastReaderResult.load()));
        return result;
    }
    const std::string folder = GetLocalizationFolder();

    // The whole archive is read once before anything is written, so that a damaged member cannot
    // leave the project half translated.
    std::vector<ReturnedMember> members;
    if (std::string damaged = ReadReturnedMembers(archive, members); !damaged.empty())
    {
        ZipClose(archive);
        result.Failure = parlo::Status::Corrupt("The returned archive is damaged: " + damaged);
        return result;
    }

    // Every target's old file is kept until the last member is written: an extraction stopped half-way
    // puts them back. Writing replaces files (a temporary file renamed over the old one), so a second
    // link keeps an old file at no cost.
    FparloStepJournal journal("ApplyTranslatedArchive", FparloStepJournal::EKeep::Link);
    const std::vector<CheckedCulture> culturesToCheck = CulturesToCheck();
    const bool bCheck = UparloSetting::GetDefault().CheckTranslations;
    for (const ReturnedMember& member : members)
    {
        if (parlo::IsEngineExitRequested())
        {
            journal.Restore();
            result.Extracted.clear();
            result.bInterrupted = true;
            break;
        }
        if (!member.Refusal.empty())
        {
            result.Failed.push_back({member.ShownName, member.Refusal});
            continue;
        }
        const std::string target = folder + "/" + member.Name;
        if (const parlo::Result<parlo::FileInfo> info = files.Stat(target); info && info->ReadOnly)
        {
            result.Failed.push_back({member.Name, "the file is read-only (not checked out?)"});
            continue;
        }
        if (member.Name.back() == '/')
        {
            // A folder entry only makes its folder.
            if (const parlo::Status made = files.MakeFolders(target); !made.ok())
            {
                result.Failed.push_back({member.Name, made.message()});
            }
            else
            {
                result.Extracted.push_back(member.Name);
            }
            continue;
        }
        // A culture archive is merged with the project's before it is written: with the check on, the
        // translations that fail it are not applied.
        std::optional<FparloCultureChanges> changes;
        parlo::loc::Archive merged;
        if (const std::optional<CheckedCulture> culture = CheckedCultureOf(member.Name, culturesToCheck))
        {
            const std::string unreadable = ParseReturnedCultureArchive(member, merged);
            if (unreadable.empty())
            {
                // None, or unreadable: nothing to keep.
                const parlo::loc::Archive previous =
                    parlo::loc::ReadArchive(files, target)
                        .value_or(parlo::loc::Archive{});
                changes = MergeReturnedArchive(previous, merged, bCheck);
                changes->Target = culture->Target;
                changes->Culture = culture->Culture;
                changes->Member = member.Name;
            }
            else if (bCheck)
            {
                result.Failed.push_back(
                    {member.Name,
                     "its translations cannot be checked: it is not an archive that can be read (" +
                         unreadable + ")"});
                continue;
            }
        }
        journal.Keep(target);
        // What is written: the merged archive, or the member as returned (kept from the check, or
        // read again from the archive).
        std::optional<std::vector<uint8_t>> made;
        const std::vector<uint8_t>* content = member.Data ? &*member.Data : nullptr;
        std::string failure;
        if (changes && (!changes->Kept.empty() || !changes->Rejected.empty()))
        {
            made = parlo::loc::EncodeLocJsonFile(parlo::loc::ArchiveToText(merged));
            content = &*made;
        }
        else if (content == nullptr)
        {
            ZipEntryInfo entry{};
            ZipResult read = ZipGetEntry(archive, member.Index, &entry);
            if (read == ZipOk)
            {
                made = ReadArchiveMember(archive, member.Index, entry.uncompressedSize, read);
            }
            content = made ? &*made : nullptr;
            if (content == nullptr)
            {
                failure = DescribeZipResult(read);
            }
        }
        if (content != nullptr)
        {
            const parlo::Status written = files.WriteFile(target, *content).status();
            failure = written.ok() ? std::string() : std::string(parlo::FailureReason(written));
        }
        if (failure.empty())
        {
            result.Extracted.push_back(member.Name);
            if (changes)
            {
                result.Cultures.push_back(std::move(*changes));
            }
        }
        else
        {
            result.Failed.push_back({member.Name, failure});
        }
    }
    ZipClose(archive);
    return result;
}

size_t FparloApplyResult::RejectedCount() const
{
    size_t count = 0;
    for (const FparloCultureChanges& culture : Cultures)
    {
        count += culture.Rejected.size();
    }
    return count;
}

std::vector<std::string> parloFileHelper::ReadManifestKeys()
{
    std::vector<std::string> keys;
    const std::string path =
        parlo::Paths::Combine(parlo::Engine().Paths.ProjectDir, "Content/Localization/Game/Game.manifest");
    const parlo::Result<std::vector<uint8_t>> bytes = Files().ReadFile(path);
    if (!bytes)
    {
        return keys;
    }
    const std::string text = parlo::DecodeTextFile(*bytes);
    parlo::Json::JsonValue root;
    if (!parlo::Json::ReadJson(text, root) || root.AsObject() == nullptr)
    {
        return keys;
    }
    for (const parlo::Json::JsonObject* child : ObjectsOfArrayField(*root.AsObject(), "Children"))
    {
        for (const parlo::Json::JsonObject* keyRecord : ObjectsOfArrayField(*child, "Keys"))
        {
            std::string key; // a record without a Key string lists an empty key
            keyRecord->TryGetString("Key", key);
            keys.push_back(std::move(key));
        }
    }
    return keys;
}

FparloPackResult parloFileHelper::PackInto(const std::string& folder, int32_t rnd)
{
    FparloPackResult failure;
    const std::optional<std::vector<PackMember>> members = MembersForPacking(failure);
    if (!members)
    {
        return failure;
    }
    const std::string backupPath = parlo::Paths::Combine(folder, "parlo_bak.zip");
    const std::string uploadPath = parlo::Paths::Combine(folder, "parlo_upload.zip");
    const std::string password = MakeUploadPassword(rnd);
    const parlo::Result<PackedArchives> packed =
        PackArchives(*members, password.c_str(), backupPath, uploadPath);
    if (!packed)
    {
        return PackFailure(packed.status());
    }
    for (const auto& [path, bytes] :
         {std::pair{&backupPath, &packed->Backup}, std::pair{&uploadPath, &packed->Upload}})
    {
        if (const parlo::Status written = Files().WriteFile(*path, *bytes).status(); !written.ok())
        {
            return PackFailure(written);
        }
    }
    FparloPackResult result;
    result.UploadFilePath = uploadPath;
    return result;
}

std::vector<FparloCultureArchive> parloFileHelper::ReadCultureArchives()
{
    std::vector<FparloCultureArchive> archives;
    parlo::Status error;
    std::string detail;
    const std::optional<std::vector<PackMember>> members = ResolvePackMembers(error, detail);
    if (!members)
    {
        return archives;
    }
    for (const PackMember& member : *members)
    {
        if (member.Culture.empty())
        {
            continue;
        }
        FparloCultureArchive culture;
        culture.Target = member.Target;
        culture.Culture = member.Culture;
        culture.bNative = member.bNative;
        culture.Path = member.SourcePath;
        parlo::loc::Archive archive;
        if (const parlo::Result<std::vector<uint8_t>> bytes = Files().ReadFile(member.SourcePath))
        {
            parlo::Result<parlo::loc::Archive> parsed =
                parlo::loc::ParseArchiveText(parlo::DecodeTextFile(*bytes));
            if (parsed)
            {
                archive = std::move(*parsed);
            }
            else
            {
                culture.Problem = member.SourcePath + ": " + parsed.status().message();
            }
        }
        else if (!bytes.status().IsNotFound())
        {
            culture.Problem = member.SourcePath + ": " + std::string(parlo::FailureReason(bytes.status()));
        }
        parlo::loc::ForEachEntry(archive.root,
                                 [&](const std::string& ns, const parlo::loc::ArchiveEntry& entry)
                                 {
                                     culture.Entries.push_back(
                                         {ns, entry.key, entry.source.text, entry.translation.text});
                                 });
        archives.push_back(std::move(culture));
    }
    return archives;
}

std::vector<FparloCultureSurvey> parloFileHelper::SurveyCultures(bool bTranslateAll)
{
    std::vector<FparloCultureSurvey> surveys;
    for (const FparloCultureArchive& archive : ReadCultureArchives())
    {
        FparloCultureSurvey survey;
        survey.Target = archive.Target;
        survey.Culture = archive.Culture;
        survey.bNative = archive.bNative;
        survey.Problem = archive.Problem;
        for (const FparloArchiveEntryText& entry : archive.Entries)
        {
            ++survey.Entries;
            const bool translated = !entry.Translation.empty();
            survey.Translated += translated ? 1 : 0;
            if (!survey.bNative && (bTranslateAll || !translated))
            {
                ++survey.ToTranslate;
                CountSourceText(entry.Source, survey);
            }
        }
        surveys.push_back(std::move(survey));
    }
    return surveys;
}

// parlo zip: the ZIP library on the command line, to make, list, extract and test archives the way
// the plugin does (level-8 Deflate, traditional PKWARE encryption).

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/Utf8Path.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "Programs/parlo/Commands.h"
#include "Programs/parlo/HostCommandLine.h"
#include "ZipArchive/Zip.h"
#include "ZipArchive/ZipEntryStorage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace parlo::cli
{
namespace
{

namespace fs = std::filesystem;

constexpr const char* kOpening = "usage: parlo zip create  [--password P] ARCHIVE PATH...\n"
                                 "       parlo zip list    [--password P] ARCHIVE\n"
                                 "       parlo zip extract [--password P] [-d DIR] ARCHIVE\n"
                                 "       parlo zip test    [--password P] ARCHIVE\n";

constexpr const char* kClosing =
    "Exit status: 0 on success; 1 with a one-line message on stderr when an operation fails;\n"
    "2 for a usage error.\n";

constexpr int kFailure = 1;

struct Options
{
    std::string action;
    std::optional<std::string> password;
    std::optional<std::string> folder;
    std::vector<std::string> operands;
};

// The command line of parlo zip, its values going into `options`.
CommandLine ZipCommandLine(Options& options)
{
    return CommandLine(
        "zip", kOpening,
        {
            Operand("create",
                    "writes ARCHIVE with each PATH (folders with everything below them) under the name "
                    "given on the command line; an existing ARCHIVE is replaced"),
            Operand("list",
                    "prints one line per member: name, size, compressed size, method (stored/deflated) "
                    "and whether it is encrypted, separated by tabs"),
            Operand("extract",
                    "writes every member below DIR (default: the current folder), making the folders "
                    "it needs; member names never lead outside DIR"),
            Operand("test", "reads every member and checks its CRC-32"),
            Value({"--password"}, "P", "encrypts (create) or decrypts (the others) every member with P",
                  options.password),
            Value({"-d"}, "DIR", "the folder to extract into", options.folder),
        },
        kClosing);
}

std::string Describe(ZipResult result)
{
    std::u16string wide(ZipDescribeResultWide(result, nullptr, 0) + 1, u'\0');
    wide.resize(ZipDescribeResultWide(result, wide.data(), static_cast<uint32_t>(wide.size())));
    return Utf16ToUtf8(wide);
}

// The one line printed when an operation on the archive fails.
int Fail(const std::string& archive, const std::string& detail, ZipResult result)
{
    if (detail.empty())
    {
        std::fprintf(stderr, "parlo zip: %s: %s\n", archive.c_str(), Describe(result).c_str());
    }
    else
    {
        std::fprintf(stderr, "parlo zip: %s: %s: %s\n", archive.c_str(), detail.c_str(),
                     Describe(result).c_str());
    }
    return kFailure;
}

int FailWith(const std::string& archive, const std::string& message)
{
    std::fprintf(stderr, "parlo zip: %s: %s\n", archive.c_str(), message.c_str());
    return kFailure;
}

const char* PasswordOf(const Options& options)
{
    return options.password ? options.password->c_str() : nullptr;
}

// The member name of a path given on the command line: "/" separators, without a leading "/" or
// "./" parts. Empty when the path leads outside the current folder.
std::string MemberNameOf(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size())
    {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part == "..")
        {
            return {};
        }
        if (!part.empty() && part != ".")
        {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string name;
    for (const std::string& part : parts)
    {
        name += (name.empty() ? "" : "/") + part;
    }
    return name;
}

struct PlannedMember
{
    std::string name;
    fs::path source; // empty for a folder entry
};

// Lists what `path` adds, folders before what they hold, each folder's content in name order.
bool PlanPath(const fs::path& path, const std::string& name, const fs::path& archive,
              std::vector<PlannedMember>* plan, std::string* error)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status))
    {
        *error = Utf8PathText(path) + ": no such file or folder";
        return false;
    }
    if (fs::is_directory(status))
    {
        if (!name.empty())
        {
            plan->push_back({name + "/", {}});
        }
        std::vector<fs::path> children;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        {
            children.push_back(it->path());
        }
        if (ec)
        {
            *error = Utf8PathText(path) + ": " + ec.message();
            return false;
        }
        std::sort(children.begin(), children.end());
        for (const fs::path& child : children)
        {
            // Links to folders are not followed: they could lead round in a circle.
            if (fs::is_symlink(fs::symlink_status(child, ec)) && fs::is_directory(child, ec))
            {
                std::fprintf(stderr, "parlo zip: skipping the link to a folder %s\n", Utf8PathText(child).c_str());
                continue;
            }
            const std::string childName =
                name.empty() ? Utf8PathText(child.filename()) : name + "/" + Utf8PathText(child.filename());
            if (!PlanPath(child, childName, archive, plan, error))
            {
                return false;
            }
        }
        return true;
    }
    if (fs::exists(archive) && fs::equivalent(path, archive, ec))
    {
        return true; // never the archive being written into itself
    }
    plan->push_back({name, path});
    return true;
}

// Writes the ARCHIVE (the first operand) with the PATHs (the others, at least one).
int Create(const Options& options)
{
    const std::string& archive = options.operands[0];
    const fs::path archivePath = fs::absolute(Utf8Path(archive));
    std::vector<PlannedMember> plan;
    for (size_t i = 1; i < options.operands.size(); ++i)
    {
        const std::string& path = options.operands[i];
        const std::string name = MemberNameOf(path);
        if (name.empty() && MemberNameOf(path + "/x").empty())
        {
            return FailWith(archive,
                            path + ": a path that leads outside the current folder cannot be a member name");
        }
        std::string error;
        if (!PlanPath(Utf8Path(path), name, archivePath, &plan, &error))
        {
            return FailWith(archive, error);
        }
    }

    const std::u16string wideArchive = Utf8ToUtf16(archive);
    ZipHandle* zip = ZipCreateArchive(wideArchive.c_str(), 0, ZipLocation::FileName, PasswordOf(options));
    if (zip == nullptr)
    {
        return Fail(archive, "", ZipLastWriterResult.load());
    }
    for (const PlannedMember& member : plan)
    {
        const std::u16string name = Utf8ToUtf16(member.name);
        const std::u16string source = Utf8ToUtf16(Utf8PathText(member.source));
        const ZipResult added = member.source.empty() ? ZipAddFolderEntry(zip, name.c_str())
                                                      : ZipAddFromFile(zip, name.c_str(), source.c_str());
        if (added != ZipOk)
        {
            ZipClose(zip);
            std::error_code ec;
            fs::remove(archivePath, ec);
            return Fail(archive, member.name, added);
        }
    }
    const ZipResult closed = ZipClose(zip);
    if (closed != ZipOk)
    {
        std::error_code ec;
        fs::remove(archivePath, ec);
        return Fail(archive, "", closed);
    }
    return 0;
}

// Why `archive` cannot be opened as a ZIP archive, told apart by what the user has to fix: no such
// file, a folder, an unreadable or empty file, or one that is not a ZIP archive at all.
std::string DescribeOpenFailure(const std::string& archive, ZipResult result)
{
    std::error_code ec;
    const fs::file_status status = fs::status(Utf8Path(archive), ec);
    if (!fs::exists(status))
    {
        return "no such file";
    }
    if (fs::is_directory(status))
    {
        return "a folder, not a ZIP archive";
    }
    if (const std::string problem = Files::ReadProblem(archive); !problem.empty())
    {
        return "cannot be read: " + problem;
    }
    if (fs::file_size(Utf8Path(archive), ec) == 0 && !ec)
    {
        return "the file is empty (0 bytes), not a ZIP archive";
    }
    if (result == ZipErrNoFile || result == ZipErrCorrupt)
    {
        return "not a ZIP archive, or a damaged one: its central directory cannot be read";
    }
    return Describe(result);
}

// Opens the archive named by the single operand of list, extract and test.
ZipHandle* OpenSingle(const Options& options, int* status)
{
    const std::string& archive = options.operands[0];
    const std::u16string wideArchive = Utf8ToUtf16(archive);
    ZipHandle* zip = ZipOpenArchive(wideArchive.c_str(), 0, ZipLocation::FileName, PasswordOf(options));
    if (zip == nullptr)
    {
        *status = FailWith(archive, DescribeOpenFailure(archive, ZipLastReaderResult.load()));
    }
    return zip;
}

int CountOf(ZipHandle* zip)
{
    ZipEntryInfo count{};
    ZipGetEntry(zip, -1, &count);
    return count.index;
}

int List(const Options& options)
{
    int status = 0;
    ZipHandle* zip = OpenSingle(options, &status);
    if (zip == nullptr)
    {
        return status;
    }
    const std::string& archive = options.operands[0];
    const int count = CountOf(zip);
    for (int i = 0; i < count; ++i)
    {
        ZipEntryInfo entry{};
        const ZipResult got = ZipGetEntry(zip, i, &entry);
        parlo::zip::EntryStorage storage{};
        const ZipResult stored = got == ZipOk ? parlo::zip::GetEntryStorage(zip, i, &storage) : got;
        if (stored != ZipOk)
        {
            ZipClose(zip);
            return Fail(archive, "member " + std::to_string(i), stored);
        }
        const char* method = storage.method == 0 ? "stored" : storage.method == 8 ? "deflated" : "other";
        std::printf("%s\t%u\t%u\t%s\t%s\n", Utf16ToUtf8(entry.name).c_str(), entry.uncompressedSize,
                    entry.compressedSize, method, storage.encrypted ? "yes" : "no");
    }
    ZipClose(zip);
    return 0;
}

// Reads member `index` to its end through `block` (its CRC-32 checked at the end), filling `entry`.
// ZipOk when it reads, else the failure.
ZipResult ReadWholeMember(ZipHandle* zip, int index, std::vector<uint8_t>& block, ZipEntryInfo& entry)
{
    ZipResult result = ZipGetEntry(zip, index, &entry);
    while (result == ZipOk || result == ZipMore)
    {
        result = ZipExtractToMemory(zip, index, block.data(), static_cast<uint32_t>(block.size()));
        if (result == ZipOk)
        {
            break;
        }
    }
    return result;
}

// Reads the first encrypted member to its end, so that a wrong or missing password (or a member
// that cannot be read) is found before anything is written. ZipOk when it reads, else the failure
// with `index` set to the member.
ZipResult CheckFirstEncryptedMember(ZipHandle* zip, int count, int* index)
{
    std::vector<uint8_t> block(65536);
    for (int i = 0; i < count; ++i)
    {
        parlo::zip::EntryStorage storage{};
        if (parlo::zip::GetEntryStorage(zip, i, &storage) != ZipOk || !storage.encrypted)
        {
            continue;
        }
        *index = i;
        ZipEntryInfo entry{};
        return ReadWholeMember(zip, i, block, entry);
    }
    return ZipOk;
}

int Extract(const Options& options)
{
    int status = 0;
    ZipHandle* zip = OpenSingle(options, &status);
    if (zip == nullptr)
    {
        return status;
    }
    const std::string& archive = options.operands[0];
    // A wrong password ends before the output folder is made: no empty folder is left behind.
    int checked = -1;
    if (const ZipResult check = CheckFirstEncryptedMember(zip, CountOf(zip), &checked); check != ZipOk)
    {
        ZipEntryInfo entry{};
        ZipGetEntry(zip, checked, &entry);
        ZipClose(zip);
        if (check == ZipErrPassword)
        {
            return FailWith(archive, options.password ? "wrong password; nothing was extracted"
                                                      : "the archive is encrypted: give its password with --password P");
        }
        // A wrong password passes the first check one time in 256 and then fails on the data.
        return Fail(archive, Utf16ToUtf8(entry.name) + " (nothing was extracted; a wrong password?)", check);
    }
    // The check read a member; a fresh reader extracts from the start.
    ZipClose(zip);
    zip = OpenSingle(options, &status);
    if (zip == nullptr)
    {
        return status;
    }
    const std::u16string folder = Utf8ToUtf16(options.folder.value_or("."));
    const ZipResult set = ZipSetExtractFolder(zip, folder.c_str());
    if (set != ZipOk)
    {
        ZipClose(zip);
        return Fail(archive, options.folder.value_or("."), set);
    }
    const int count = CountOf(zip);
    for (int i = 0; i < count; ++i)
    {
        ZipEntryInfo entry{};
        ZipResult result = ZipGetEntry(zip, i, &entry);
        if (result == ZipOk)
        {
            result = ZipExtractToFile(zip, i, entry.name);
        }
        if (result != ZipOk)
        {
            const std::string name =
                entry.name[0] != 0 ? Utf16ToUtf8(entry.name) : "member " + std::to_string(i);
            ZipClose(zip);
            return Fail(archive, name, result);
        }
    }
    ZipClose(zip);
    return 0;
}

int Test(const Options& options)
{
    int status = 0;
    ZipHandle* zip = OpenSingle(options, &status);
    if (zip == nullptr)
    {
        return status;
    }
    const std::string& archive = options.operands[0];
    const int count = CountOf(zip);
    std::vector<uint8_t> block(65536);
    for (int i = 0; i < count; ++i)
    {
        ZipEntryInfo entry{};
        const ZipResult result = ReadWholeMember(zip, i, block, entry);
        if (result != ZipOk)
        {
            const std::string name =
                entry.name[0] != 0 ? Utf16ToUtf8(entry.name) : "member " + std::to_string(i);
            ZipClose(zip);
            return Fail(archive, name, result);
        }
    }
    ZipClose(zip);
    std::printf("%s: %d members OK\n", archive.c_str(), count);
    return 0;
}

} // namespace

int RunZip(const Args& args)
{
    Options options;
    const CommandLine commandLine = ZipCommandLine(options);
    if (const std::optional<int> status = commandLine.ParseOrExit(args, options.operands))
    {
        return *status;
    }
    if (options.operands.empty())
    {
        return commandLine.UsageError("missing action");
    }
    options.action = options.operands.front();
    options.operands.erase(options.operands.begin());
    if (options.action == "create")
    {
        if (options.operands.size() < 2)
        {
            return commandLine.UsageError("create needs an ARCHIVE and at least one PATH");
        }
        return Create(options);
    }
    if (options.action != "list" && options.action != "extract" && options.action != "test")
    {
        return commandLine.UsageError("unknown action '" + options.action + "'");
    }
    if (options.operands.size() != 1)
    {
        return commandLine.UsageError(options.action + " needs exactly one ARCHIVE");
    }
    if (options.action == "list")
    {
        return List(options);
    }
    return options.action == "extract" ? Extract(options) : Test(options);
}

} // namespace parlo::cli

// ZipWriteTree: writes every file and folder below a folder into a ZIP archive with the library, under
// their relative names, the way the plugin packs its upload. The Windows side of the interop check
// (ZipWindowsInterop_test.sh): the archive it writes under Wine is then tested by the Linux tools.
//
//   ZipWriteTree ARCHIVE FOLDER [PASSWORD]
//
// Exit status 0 when the archive was written whole, 1 with a message on standard error otherwise,
// 2 for wrong arguments.

#include "ZipArchive/Zip.h"
#include "ZipArchive/ZipResult.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{

namespace fs = std::filesystem;

void Report(const std::string& what, ZipResult result)
{
    char text[128];
    ZipDescribeResult(result, text, sizeof text);
    std::fprintf(stderr, "ZipWriteTree: %s: %s\n", what.c_str(), text);
}

int Run(const fs::path& archive, const fs::path& folder, const char* password)
{
    std::error_code error;
    std::vector<fs::path> entries;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
    {
        entries.push_back(it->path());
    }
    if (error)
    {
        std::fprintf(stderr, "ZipWriteTree: cannot list %s: %s\n", folder.string().c_str(),
                     error.message().c_str());
        return 1;
    }
    std::sort(entries.begin(), entries.end());

    ZipHandle* zip = ZipCreateArchive(archive.u16string().c_str(), 0, ZipLocation::FileName, password);
    if (zip == nullptr)
    {
        Report("cannot create " + archive.string(), ZipLastWriterResult.load());
        return 1;
    }
    int status = 0;
    for (const fs::path& entry : entries)
    {
        const std::u16string name = fs::relative(entry, folder).generic_u16string();
        const ZipResult added = fs::is_directory(entry)
                                    ? ZipAddFolderEntry(zip, name.c_str())
                                    : ZipAddFromFile(zip, name.c_str(), entry.u16string().c_str());
        if (added != ZipOk)
        {
            Report("cannot add " + entry.string(), added);
            status = 1;
        }
    }
    const ZipResult closed = ZipClose(zip);
    if (closed != ZipOk)
    {
        Report("cannot finish " + archive.string(), closed);
        status = 1;
    }
    return status;
}

} // namespace

// The wide entry point: the paths arrive as the system has them, whatever their letters.
int wmain(int argc, wchar_t* argv[])
{
    if (argc < 3 || argc > 4)
    {
        std::fputs("usage: ZipWriteTree ARCHIVE FOLDER [PASSWORD]\n", stderr);
        return 2;
    }
    const std::string password = argc == 4 ? fs::path(argv[3]).string() : std::string();
    return Run(argv[1], argv[2], argc == 4 ? password.c_str() : nullptr);
}

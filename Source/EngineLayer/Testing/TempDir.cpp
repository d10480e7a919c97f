/*
 * Test folders on top of Files: construction makes the folder or aborts the test program, and
 * destruction removes it with RemoveTestTree. File, Write, WriteBytes and Read resolve relative
 * names against path_, which ends in '/'.
 */
#include "EngineLayer/Testing/TempDir.h"

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/Utf8Path.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace parlo::testing
{
namespace fs = std::filesystem;

TempDir::TempDir() : path_(Files::MakeTemporaryFolder("parlo-test-"))
{
    if (path_.empty())
    {
        std::fprintf(stderr, "parlo tests: cannot make a temporary folder\n");
        std::abort();
    }
    // Lets File just concatenate: "a/b.txt" gives "<folder>/a/b.txt".
    path_ += "/";
}

TempDir::~TempDir()
{
    RemoveTestTree(path_);
}

// First adds owner write permission to every entry, ignoring errors, so read-only files do not
// block removal; an iteration error ends that pass, and remove_all still runs.
void RemoveTestTree(const std::string& folder)
{
    std::error_code ec;
    const fs::path root = Utf8Path(folder);
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
    {
        std::error_code ignored;
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    fs::remove_all(root, ec);
}

std::string TempDir::File(std::string_view relative) const
{
    return path_ + std::string(relative);
}

std::string TempDir::Write(std::string_view relative, std::string_view content) const
{
    return WriteBytes(relative, std::vector<uint8_t>(content.begin(), content.end()));
}

std::string TempDir::WriteBytes(std::string_view relative, const std::vector<uint8_t>& bytes) const
{
    const std::string path = File(relative);
    if (!Files::SaveBytes(path, bytes))
    {
        std::fprintf(stderr, "parlo tests: cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

std::string TempDir::Read(std::string_view relative) const
{
    std::optional<std::vector<uint8_t>> bytes = Files::LoadBytes(File(relative));
    // A missing, unreadable or empty file all give "".
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TempProject::TempProject(std::string name) : name_(std::move(name))
{
    Write(name_ + ".uproject",
          "{\n\t\"FileVersion\": 3,\n\t\"EngineAssociation\": \"4.26\",\n\t\"Category\": \"\",\n"
          "\t\"Description\": \"\"\n}");
    Files::MakeDirectories(File("Config"));
}

ProjectPaths TempProject::Paths(std::string_view engineDir) const
{
    ProjectPaths paths;
    paths.ProjectDir = Path();
    paths.ProjectFilePath = File(name_ + ".uproject");
    // A trailing '/' is added to match the slash-ending ProjectDir; an empty engineDir leaves
    // EngineDir unset.
    if (!engineDir.empty())
    {
        paths.EngineDir = std::string(engineDir);
        if (paths.EngineDir.back() != '/')
        {
            paths.EngineDir += '/';
        }
    }
    return paths;
}

// The build-time define wins over the environment variable; a missing folder or canonicalisation
// error gives "".
std::string FixturesDir()
{
#ifdef PARLO_REPO_ROOT
    const std::string dir = std::string(PARLO_REPO_ROOT) + "/../shared/fixtures";
#else
    const char* root = std::getenv("PARLO_REPO_ROOT");
    const std::string dir = root != nullptr ? std::string(root) + "/../shared/fixtures" : std::string();
#endif
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec))
    {
        return {};
    }
    return fs::weakly_canonical(dir, ec).string();
}

} // namespace parlo::testing

#include "EngineLayer/Testing/TempDir.h"

#include "EngineLayer/Core/Files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace parlo::testing
{
namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::error_code ec;
#ifdef _WIN32
    // No mkdtemp: a random name, made only when it is new. The path in "/" form, as the tests join
    // their relative paths with "/".
    std::mt19937 random(std::random_device{}());
    const fs::path base = fs::temp_directory_path(ec);
    for (int attempt = 0; attempt < 64 && path_.empty(); ++attempt)
    {
        const fs::path candidate = base / ("parlo-test-" + std::to_string(random() % 100000000u));
        if (fs::create_directory(candidate, ec))
        {
            const std::u8string text = candidate.generic_u8string();
            path_ = std::string(text.begin(), text.end()) + "/";
        }
    }
    if (path_.empty())
    {
        std::fprintf(stderr, "parlo tests: cannot make a temporary folder: %s\n", ec.message().c_str());
        std::abort();
    }
#else
    std::string pattern = (fs::temp_directory_path(ec) / "parlo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        std::perror("parlo tests: cannot make a temporary folder");
        std::abort();
    }
    path_ = pattern + "/";
#endif
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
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

/*
 * Finds a project's .uproject file, records its folder layout, and offers string helpers that
 * join, test and normalize paths. FindProject makes the user's path absolute and '/'-separated
 * with ConvertRelativePathToFull, checks what lies there, and fills a ProjectPaths. The
 * ProjectPaths accessors only append fixed folder names, so they rely on FindProject leaving
 * ProjectDir and EngineDir ending in '/'.
 */
#include "EngineLayer/Core/Paths.h"

#include "EngineLayer/Core/Utf8Path.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace parlo
{
namespace fs = std::filesystem;

namespace
{

bool EndsWith(std::string_view text, std::string_view suffix)
{
    // A text shorter than the suffix is rejected before substr could throw, and an empty suffix
    // always matches.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string WithTrailingSlash(std::string path)
{
    // "/p/Game" and "/p/Game/" both become "/p/Game/", and an empty path becomes "/".
    if (path.empty() || path.back() != '/')
    {
        path += '/';
    }
    return path;
}

bool IsProjectFile(const fs::path& path)
{
    std::error_code ec;
    // A folder named X.uproject fails the regular-file test. Through the error code, a failed
    // status query counts as "not a file" instead of throwing.
    return path.extension() == ".uproject" && fs::is_regular_file(path, ec);
}

} // namespace

std::string ProjectPaths::ProjectName() const
{
    return Utf8PathText(Utf8Path(ProjectFilePath).stem());
}

std::string ProjectPaths::ProjectConfigDir() const
{
    return ProjectDir + "Config/";
}

std::string ProjectPaths::ProjectSavedDir() const
{
    return ProjectDir + "Saved/";
}

std::string ProjectPaths::EngineConfigDir() const
{
    // With no engine this gives "" rather than the relative "Config/".
    return EngineDir.empty() ? std::string() : EngineDir + "Config/";
}

Result<ProjectPaths> FindProject(std::string_view path, std::string_view engineDir)
{
    const std::string full = Paths::ConvertRelativePathToFull(path.empty() ? std::string_view(".") : path);
    std::error_code ec;
    fs::path projectFile;
    // Through ec, a failed check reads as false, so the path falls through to the file and
    // existence tests.
    if (fs::is_directory(Utf8Path(full), ec))
    {
        std::vector<fs::path> found;
        // Only the folder's own entries are listed, not sub-folders. An error while opening or
        // stepping the iterator ends the loop and is left in ec.
        for (const fs::directory_entry& entry : fs::directory_iterator(Utf8Path(full), ec))
        {
            if (IsProjectFile(entry.path()))
            {
                found.push_back(entry.path());
            }
        }
        if (ec)
        {
            return Status::FromSystemError(ec.value(), "cannot list the folder", full);
        }
        if (found.empty())
        {
            return Status::NotFound("no .uproject file in " + full);
        }
        // Two candidates are refused rather than picking one by listing order.
        if (found.size() > 1)
        {
            return Status::InvalidArgument("more than one .uproject file in " + full +
                                           "; name the one to use");
        }
        projectFile = found.front();
    }
    else if (IsProjectFile(Utf8Path(full)))
    {
        projectFile = Utf8Path(full);
    }
    else if (fs::exists(Utf8Path(full), ec))
    {
        return Status::InvalidArgument(full + " is neither a .uproject file nor a folder holding one");
    }
    else
    {
        return Status::NotFound("no such file or folder: " + full);
    }

    ProjectPaths paths;
    paths.ProjectFilePath = Paths::ConvertRelativePathToFull(Utf8PathText(projectFile));
    // "/p/One/Shooter.uproject" gives the parent "/p/One", which is stored as "/p/One/".
    paths.ProjectDir = WithTrailingSlash(Utf8PathText(projectFile.parent_path()));
    if (!engineDir.empty())
    {
        // The engine folder is not checked for existence. "UE/Engine" run from "/w" becomes
        // "/w/UE/Engine/".
        paths.EngineDir = WithTrailingSlash(Paths::ConvertRelativePathToFull(engineDir));
    }
    return paths;
}

namespace Paths
{

std::string Combine(std::string_view a, std::string_view b)
{
    if (a.empty())
    {
        return std::string(b);
    }
    if (b.empty())
    {
        return std::string(a);
    }
    // Only separators at the seam go: "/p/Game//" + "//Content" gives "/p/Game/Content".
    while (!a.empty() && a.back() == '/')
    {
        a.remove_suffix(1);
    }
    while (!b.empty() && b.front() == '/')
    {
        b.remove_prefix(1);
    }
    std::string joined(a);
    joined += '/';
    joined += b;
    return joined;
}

bool IsAbsolute(std::string_view path)
{
    if (!path.empty() && (path.front() == '/' || path.front() == '\\'))
    {
        return true;
    }
#ifdef _WIN32
    // The separator after the colon is required, so "C:p", which is relative to that drive's
    // current folder, is false.
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path[2] == '/' || path[2] == '\\');
#else
    return false;
#endif
}

std::string ConvertRelativePathToFull(std::string_view path)
{
    std::string text(path);
    for (char& c : text)
    {
        if (c == '\\')
        {
            c = '/';
        }
    }
    // This is taken before normalizing, which may add or drop a trailing separator.
    const bool trailingSlash = !text.empty() && text.back() == '/';
    fs::path absolute = Utf8Path(text);
    if (!absolute.is_absolute())
    {
        std::error_code ec;
        const fs::path current = fs::current_path(ec);
        // If the current folder cannot be read, the path is resolved from the root.
        absolute = (ec ? fs::path("/") : current) / absolute;
    }
    // '/' also on Windows ("C:/Game/"), as the engine writes paths, so that joined parts match.
    std::string result = Utf8PathText(absolute.lexically_normal());
    // lexically_normal keeps a trailing separator as an empty last part ("a/b/"), and turns a
    // path ending in "." or ".." into one; only an input that ended in '/' keeps it. A root ("/",
    // "C:/") keeps its own.
    const size_t rootLength = Utf8PathText(Utf8Path(result).root_path()).size();
    // Trailing separators are stripped but never into the root. "/a/b/" becomes "/a/b", while "/"
    // (root length 1) and "C:/" (length 3) stay whole.
    while (result.size() > std::max<size_t>(rootLength, 1) && result.back() == '/')
    {
        result.pop_back();
    }
    // Only an input that ended in '/' gets it back: "/a/b/" keeps it, while "." (normalized to
    // "<cwd>/") loses it.
    if (trailingSlash && !EndsWith(result, "/"))
    {
        result += '/';
    }
    return result;
}

const char* PlatformConfigName()
{
#if defined(_WIN32)
    return "Windows";
#elif defined(__APPLE__)
    return "Mac";
#else
    return "Linux";
#endif
}

} // namespace Paths
} // namespace parlo

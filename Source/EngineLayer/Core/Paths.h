#pragma once

// Where a project and (optionally) an engine installation live. The host builds one ProjectPaths
// from the project the user names; everything else asks the engine context for it.

#include "EngineLayer/Core/Status.h"

#include <optional>
#include <string>
#include <string_view>

namespace parlo
{

struct ProjectPaths
{
    std::string ProjectDir;      // the project's folder, ending in '/'
    std::string ProjectFilePath; // <ProjectDir><Name>.uproject
    std::string EngineDir;       // the engine's folder ending in '/', or empty when no engine is configured

    std::string ProjectName() const;       // the .uproject file name without its extension
    std::string ProjectConfigDir() const;  // ProjectDir + "Config/"
    std::string ProjectSavedDir() const;   // ProjectDir + "Saved/"
    std::string EngineConfigDir() const;   // EngineDir + "Config/", or empty without an engine
    bool HasEngine() const { return !EngineDir.empty(); }
};

// Finds the project named by `path`: a .uproject file, or a folder holding exactly one. Fails with
// NotFound ("no such file or folder: <path>", "no .uproject file in <folder>"), InvalidArgument
// (more than one .uproject file in the folder; a path that is neither), or the system's refusal to
// list the folder. The paths are made absolute. `engineDir` (may be empty) is stored as given, made
// absolute, with a trailing '/'.
Result<ProjectPaths> FindProject(std::string_view path, std::string_view engineDir);

namespace Paths
{

// Joins two path parts with exactly one '/' between them; an empty part gives the other unchanged.
std::string Combine(std::string_view a, std::string_view b);

// Whether a path names its place without the current folder: it starts with a separator, or on
// Windows with a drive ("C:/", "C:\\").
bool IsAbsolute(std::string_view path);

// Makes a path absolute against the current folder and removes "." and ".." parts, keeping a
// trailing '/'. Backslashes are taken as separators; the result has '/' on every system.
std::string ConvertRelativePathToFull(std::string_view path);

// The platform folder name the engine uses under Saved/Config: "Linux", "Mac" or "Windows".
const char* PlatformConfigName();

} // namespace Paths
} // namespace parlo

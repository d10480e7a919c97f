#pragma once

// What one step of a localization script sees: the script, its [GatherTextStepN] section, the
// project folder and the file system it reads and writes the project's files through. Settings are
// read from the step's section and, when absent there, from [CommonSettings], as the engine's
// commandlets read them. Paths in scripts are relative to the project folder, for which
// %LOCPROJECTROOT% also stands.
//
// GatherState carries what the gather steps of one run found to the steps after them (the source
// texts gathered, the files they were gathered from, the conflicts seen).

#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Log.h"
#include "LocalizationTools/Data/LocJson.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::loc
{

// The built-in commandlets' log category.
extern LogCategory LogGatherText;

class CommandletStep
{
public:
    CommandletStep(const ConfigFile& script, std::string section, std::filesystem::path projectDir,
                   IFileSystem& fileSystem);

    const std::string& Section() const { return section_; }
    const std::filesystem::path& ProjectDir() const { return projectDir_; }
    IFileSystem& FileSystem() const { return fileSystem_; }

    // The first value of the key in the step's section, else in [CommonSettings].
    std::optional<std::string> String(std::string_view key) const;
    // Every value of the key in the step's section, else in [CommonSettings].
    std::vector<std::string> Array(std::string_view key) const;
    // The key read as a bool; `fallback` when absent or not a bool.
    bool Bool(std::string_view key, bool fallback) const;

    // A script path made absolute: %LOCPROJECTROOT% replaced by the project folder, a relative
    // path taken relative to the project folder; normalised, with forward slashes.
    std::filesystem::path ResolvePath(std::string_view scriptPath) const;

private:
    const ConfigFile& script_;
    std::string section_;
    std::filesystem::path projectDir_;
    IFileSystem& fileSystem_;
};

// One text found by a gather step.
struct GatheredText
{
    std::string ns;
    std::string key;
    std::string source;
    std::string path; // "Source/Game/Menu.cpp - line 12"
};

struct GatherState
{
    std::vector<GatheredText> texts;
    // Files the source gather read, relative to the project folder with forward slashes: entries
    // of the old manifest from these files are replaced by what was gathered now.
    std::set<std::string> scannedFiles;
    // Lines for the conflict report: one key with two different source texts.
    std::vector<std::string> conflicts;
};

// Writes one output file of a step (a manifest, an archive, a .locres, a report), unless it
// already holds these bytes, and logs which of the two happened. A file that cannot be written is
// left as it was and the failure names it and says why: PermissionDenied "cannot write <path>: the
// file is read-only" for a file that source control has not checked out, IoError with the
// system's reason otherwise.
Status WriteOutput(IFileSystem& fileSystem, const std::filesystem::path& path,
                   const std::vector<uint8_t>& bytes);

// Adds a failure to those a step has met so far: a step that cannot write one output goes on with
// the others and fails at the end, naming every file it could not write ("<first>; <second>", of
// the kind of the last).
void AddFailure(Status& failures, const Status& failure);

// The project-relative form of an absolute path given as UTF-8 text (forward slashes), or the path
// itself when it lies outside the project.
std::string ProjectRelative(const std::filesystem::path& projectDir, std::string_view utf8Path);

} // namespace parlo::loc

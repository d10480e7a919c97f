/*
 * Implements how a script step reads its settings and resolves its paths, plus the helpers the
 * step runners share: writing an output file with a log line, collecting write failures into one
 * Status, and making a path project-relative. A CommandletStep holds references to the script and
 * the file system, so both must outlive it.
 */
#include "LocalizationTools/Commandlets/CommandletStep.h"
#include "EngineLayer/Core/Utf8Path.h"

#include <algorithm>

namespace parlo::loc
{

// Shared by every step's log lines, at Log verbosity.
LogCategory LogGatherText("LogGatherTextCommandlet", LogVerbosity::Log);

namespace
{

constexpr std::string_view kCommonSettings = "CommonSettings";
constexpr std::string_view kProjectRoot = "%LOCPROJECTROOT%";

} // namespace

CommandletStep::CommandletStep(const ConfigFile& script, std::string section,
                               std::filesystem::path projectDir, IFileSystem& fileSystem)
    : script_(script), section_(std::move(section)), projectDir_(std::move(projectDir)),
      fileSystem_(fileSystem)
{
}

// A value the step's section has takes precedence over [CommonSettings].
std::optional<std::string> CommandletStep::String(std::string_view key) const
{
    if (std::optional<std::string> value = script_.GetString(section_, key))
    {
        return value;
    }
    return script_.GetString(kCommonSettings, key);
}

// The two sections are not merged: [CommonSettings] is used only when the step's section yields no
// values at all.
std::vector<std::string> CommandletStep::Array(std::string_view key) const
{
    std::vector<std::string> values = script_.GetArray(section_, key);
    if (values.empty())
    {
        values = script_.GetArray(kCommonSettings, key);
    }
    return values;
}

bool CommandletStep::Bool(std::string_view key, bool fallback) const
{
    // [CommonSettings] is consulted only when the section has no string for the key at all. A
    // section value that does not read as a bool yields `fallback` and does not fall through to
    // [CommonSettings].
    std::optional<bool> value = script_.GetBool(section_, key);
    if (!value && !script_.GetString(section_, key))
    {
        value = script_.GetBool(kCommonSettings, key);
    }
    return value.value_or(fallback);
}

std::filesystem::path CommandletStep::ResolvePath(std::string_view scriptPath) const
{
    std::string text(scriptPath);
    bool fromRoot = false;
    // Only the leading characters are compared, using ConfigNamesEqual.
    if (text.size() >= kProjectRoot.size() &&
        ConfigNamesEqual(std::string_view(text).substr(0, kProjectRoot.size()), kProjectRoot))
    {
        text.erase(0, kProjectRoot.size());
        fromRoot = true;
    }
    // Backslashes become forward slashes before the text is turned into a path.
    std::replace(text.begin(), text.end(), '\\', '/');
    std::filesystem::path path = Utf8Path(text);
    if (fromRoot || path.is_relative())
    {
        // After the token, leading slashes are stripped. Without this, "%LOCPROJECTROOT%/Content"
        // would become the absolute path "/Content", and joining it would replace the project
        // folder.
        while (!text.empty() && text.front() == '/' && fromRoot)
        {
            text.erase(0, 1);
        }
        path = projectDir_ / Utf8Path(text);
    }
    // lexically_normal folds "." and ".." without touching the disk.
    return path.lexically_normal();
}

Status WriteOutput(IFileSystem& fileSystem, const std::filesystem::path& path,
                   const std::vector<uint8_t>& bytes)
{
    const Result<WriteOutcome> written = fileSystem.WriteFile(Utf8PathText(path), bytes);
    if (!written)
    {
        return LocFileFailure(written.status(), "cannot write", Utf8PathText(path));
    }
    if (*written == WriteOutcome::Written)
    {
        LogF(LogGatherText, LogVerbosity::Display, "Wrote %s.", Utf8PathText(path).c_str());
    }
    else
    {
        LogF(LogGatherText, LogVerbosity::Display, "%s is unchanged.", Utf8PathText(path).c_str());
    }
    return Status::Ok();
}

void AddFailure(Status& failures, const Status& failure)
{
    if (failure.ok())
    {
        return;
    }
    // The first failure is kept as it is. Each later failure is given the messages so far, plus ";
    // ", as context.
    failures = failures.ok() ? failure : failure.WithContext(failures.message() + "; ");
}

std::string ProjectRelative(const std::filesystem::path& projectDir, std::string_view utf8Path)
{
    const std::filesystem::path path = Utf8Path(utf8Path);
    const std::filesystem::path relative =
        path.lexically_normal().lexically_relative(projectDir.lexically_normal());
    // An empty result (for example, different root names) or one starting with ".." means the path
    // is outside the project. With project /proj, "/proj/Source/A.cpp" gives "Source/A.cpp", but
    // "/other/B.cpp" is returned as given.
    if (relative.empty() || *relative.begin() == "..")
    {
        return Utf8PathText(path);
    }
    return Utf8PathText(relative);
}

} // namespace parlo::loc

/*
 * Works out the settings in force and reports where each value came from and what was wrong with
 * stored ones. ReadparloSettings layers the project file, then the user's file, then PARLO_API_KEY
 * over the defaults, applying each file's settings-section lines in order. For each property, the
 * reading keeps an origin in Origins, indexed by the property's position in
 * kparloSettingProperties. It also keeps a problem list, deduplicated by message, from which a
 * property's earlier problems are dropped whenever a later value replaces it.
 * CheckparloSettingsForRun logs those problems, and HasFatalSettingProblem says whether any of
 * them blocks a run.
 */
#include "parloSettingSources.h"

#include "parlo.h"

#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Log.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace
{

// One file of the layers.
struct FLayer
{
    EparloSettingSource Source;
    std::string Path;
};

size_t IndexOf(const FparloSettingProperty& property)
{
    // Pointer difference into the array: the property must be an element of
    // kparloSettingProperties, as FindparloSettingProperty returns, not a copy of one.
    return static_cast<size_t>(&property - kparloSettingProperties.data());
}

bool IsHost(const FparloSettingProperty& property)
{
    return std::string_view(property.Name) == "Host";
}

// The API key from the environment, without surrounding white space; nothing when unset or empty.
std::optional<std::string> ApiKeyFromEnvironment()
{
    // An unset variable, an empty one and one of only white space all count as no key, so the
    // stored key stays in use.
    const char* value = std::getenv(kApiKeyEnvironmentVariable);
    if (value == nullptr)
    {
        return std::nullopt;
    }
    std::string_view key(value);
    const size_t first = key.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
    {
        return std::nullopt;
    }
    const size_t last = key.find_last_not_of(" \t\r\n");
    // For "  abc \n", first is 2 and last is 4, so the result is substr(2, 3), "abc".
    return std::string(key.substr(first, last - first + 1));
}

// A stored value as a message shows it: "Name=value", the name alone for an empty value, and never
// a secret.
std::string StoredText(const FparloSettingProperty& property, std::string_view stored)
{
    // A secret gives the name alone, so an API key never appears in a message.
    if (property.bSecret || stored.empty())
    {
        return property.Name;
    }
    return std::string(property.Name) + "=" + std::string(stored);
}

// "the default", the file, or the environment variable.
std::string Describe(const FparloSettingOrigin& origin)
{
    switch (origin.Source)
    {
    case EparloSettingSource::Default:
        return "the default";
    case EparloSettingSource::Environment:
        return std::string("from ") + kApiKeyEnvironmentVariable;
    case EparloSettingSource::Project:
    case EparloSettingSource::User:
        return "from " + origin.File;
    }
    // Reached only for a value outside the enumerators.
    return "the default";
}

// The project folder as it is written after --project in a command line.
std::string ProjectFolderForCommand()
{
    // One trailing '/' is removed unless it is the whole path. A folder containing a space, tab or
    // quote is wrapped in double quotes, so "/p/a b/" becomes "\"/p/a b\"".
    std::string folder = parlo::Engine().Paths.ProjectDir;
    if (folder.size() > 1 && folder.back() == '/')
    {
        folder.pop_back();
    }
    return folder.find_first_of(" \t'\"") == std::string::npos ? folder : "\"" + folder + "\"";
}

void AddProblem(FparloSettingsReading& reading, FparloSettingProblem problem)
{
    // A problem whose message is already listed is not added again, so the same bad line seen
    // twice reports once.
    const bool known =
        std::any_of(reading.Problems.begin(), reading.Problems.end(),
                    [&](const FparloSettingProblem& p) { return p.Message == problem.Message; });
    if (!known)
    {
        reading.Problems.push_back(std::move(problem));
    }
}

// A value that replaces the property's value also replaces what was wrong with the one before.
void UseValueFrom(FparloSettingsReading& reading, const FparloSettingProperty& property,
                  FparloSettingOrigin origin)
{
    // Matches on the property's name, so problems added with an empty Setting, such as unreadable
    // files, are never removed here.
    std::erase_if(reading.Problems,
                  [&](const FparloSettingProblem& p) { return p.Setting == property.Name; });
    reading.Origins[IndexOf(property)] = std::move(origin);
}

// A '-' or '!' line: the property goes back to its default.
void ClearToDefault(FparloSettingsReading& reading, const FparloSettingProperty& property)
{
    std::string ignored;
    // The default text restores the table's value, and the origin becomes a default-constructed
    // one, as before any file set it.
    SetPropertyText(reading.Setting, property, property.DefaultText, ignored);
    UseValueFrom(reading, property, FparloSettingOrigin{});
}

// The Host is used as stored, without trailing slashes; one that cannot be used at all is stored too,
// so that the report can name it and no run starts with it.
void ReadStoredHost(FparloSettingsReading& reading, const FparloSettingProperty& property,
                    const std::string& stored, const FLayer& layer)
{
    // Runs first so that problems from lower layers are dropped before this layer's are added.
    UseValueFrom(reading, property, {layer.Source, layer.Path});
    if (const std::optional<std::string> defect = HostDefect(stored))
    {
        // A defective Host is still used and is marked fatal, so the report names it and no run
        // starts with it.
        reading.Setting.Host = stored;
        std::string message =
            StoredText(property, stored) + " in " + layer.Path + " " + *defect +
            ": it must be the translation service's http:// or https:// address, and nothing is "
            "sent to the service until it is. Fix it with: parlo settings set Host "
            "https://<service> --project " +
            ProjectFolderForCommand();
        if (layer.Source == EparloSettingSource::Project)
        {
            message += " (add --project-wide to correct it for the whole team)";
        }
        AddProblem(reading, {property.Name, true, std::move(message)});
        return;
    }
    std::string_view used = stored;
    while (used.back() == '/')
    {
        used.remove_suffix(1);
    }
    reading.Setting.Host = std::string(used);
    if (used.size() != stored.size())
    {
        AddProblem(reading, {property.Name, false,
                             StoredText(property, stored) + " in " + layer.Path + " ends with '/'; using " +
                                 std::string(used) + " (the request paths begin with '/')"});
    }
}

// A set line: the value is used when it can be read, else the value of the layer below stays.
void ReadStoredValue(FparloSettingsReading& reading, const FparloSettingProperty& property,
                     const std::string& stored, const FLayer& layer)
{
    // Host bypasses SetPropertyText, which would refuse a trailing slash that reading only trims.
    if (IsHost(property))
    {
        ReadStoredHost(reading, property, stored, layer);
        return;
    }
    std::string error;
    if (!SetPropertyText(reading.Setting, property, stored, error))
    {
        // The failed set left the setting unchanged, so this is the lower layer's value. A secret
        // is shown only as "the value".
        const std::string used = property.bSecret ? "the value" : GetPropertyText(reading.Setting, property);
        AddProblem(reading,
                   {property.Name, false,
                    StoredText(property, stored) + " in " + layer.Path + " cannot be read: " + error +
                        ". Using " + used + " (" + Describe(reading.OriginOf(property)) + ") instead."});
        return;
    }
    UseValueFrom(reading, property, {layer.Source, layer.Path});
}

// Applies one file's lines of the settings section, in order: a later line wins over an earlier
// one, as a later layer wins over an earlier one.
void ReadLayer(FparloSettingsReading& reading, const FLayer& layer)
{
    const parlo::Result<std::vector<uint8_t>> bytes = parlo::Engine().FileSystem->ReadFile(layer.Path);
    if (!bytes)
    {
        // An absent file adds nothing silently. Any other read failure is reported with an empty
        // Setting and is not fatal.
        if (!bytes.status().IsNotFound())
        {
            AddProblem(reading, {"", false,
                                 "cannot read " + layer.Path + ": " +
                                     std::string(parlo::FailureReason(bytes.status())) +
                                     "; the settings in it are not used"});
        }
        return;
    }
    const parlo::ConfigFile config = parlo::ConfigFile::FromBytes(*bytes);
    const parlo::ConfigSection* section = config.FindSection(kparloSettingSection);
    if (section == nullptr)
    {
        return;
    }
    for (const parlo::ConfigLine& line : section->Lines())
    {
        // Lines marked opaque carry no key to apply and are passed over.
        if (line.isOpaque)
        {
            continue;
        }
        const FparloSettingProperty* property = FindparloSettingProperty(line.key);
        if (property == nullptr)
        {
            // Unknown keys are reported once per message and do not stop the remaining lines.
            AddProblem(reading, {line.key, false,
                                 "'" + line.key + "' in " + layer.Path +
                                     " is not a setting of this plugin and is "
                                     "ignored"});
            continue;
        }
        switch (line.op)
        {
        case parlo::ConfigLineOp::Add:
        case parlo::ConfigLineOp::AddUnique:
        case parlo::ConfigLineOp::AddDuplicate:
            ReadStoredValue(reading, *property, line.value, layer);
            break;
        case parlo::ConfigLineOp::Remove:
        // A removal resets the property to its default whatever value the line carries.
        case parlo::ConfigLineOp::Clear:
            ClearToDefault(reading, *property);
            break;
        }
    }
}

} // namespace

const char* ToString(EparloSettingSource source)
{
    switch (source)
    {
    case EparloSettingSource::Default:
        return "default";
    case EparloSettingSource::Project:
        return "project";
    case EparloSettingSource::User:
        return "user";
    case EparloSettingSource::Environment:
        return "environment";
    }
    // Reached only for a value outside the enumerators.
    return "default";
}

const FparloSettingOrigin& FparloSettingsReading::OriginOf(const FparloSettingProperty& property) const
{
    // Origins must already hold one entry per property, which ReadparloSettings ensures.
    return Origins[IndexOf(property)];
}

FparloSettingsReading ReadparloSettings()
{
    FparloSettingsReading reading;
    // Sizing Origins to the table makes every IndexOf position valid, each starting with a default
    // origin.
    reading.Origins.resize(kparloSettingProperties.size());
    // Dereferenced without a check because "API_KEY" is in the table.
    const FparloSettingProperty& apiKey = *FindparloSettingProperty("API_KEY");

    ReadLayer(reading, {EparloSettingSource::Project, UparloSetting::ProjectConfigFilePath()});
    // Checked between the two files, because the user's file or the environment can replace the
    // origin later.
    const bool bKeyCommitted =
        reading.OriginOf(apiKey).Source == EparloSettingSource::Project && !reading.Setting.API_KEY.empty();
    const std::string projectFile = reading.OriginOf(apiKey).File;
    ReadLayer(reading, {EparloSettingSource::User, UparloSetting::ConfigFilePath()});

    // The environment is applied last, so it overrides both files.
    if (std::optional<std::string> key = ApiKeyFromEnvironment())
    {
        reading.Setting.API_KEY = std::move(*key);
        reading.Setting.bApiKeyFromEnvironment = true;
        UseValueFrom(reading, apiKey, {EparloSettingSource::Environment, ""});
    }
    // Said even when a later layer replaces the key: the secret is in the shared file all the same.
    if (bKeyCommitted)
    {
        AddProblem(reading,
                   {apiKey.Name, false,
                    std::string(apiKey.Name) + " is set in " + projectFile +
                        ", which is shared through source control, and a secret must not be committed: "
                        "remove it from there and keep it with 'parlo settings set API_KEY -' or in " +
                        kApiKeyEnvironmentVariable});
    }
    return reading;
}

std::vector<FparloSettingProblem> CheckparloSettingsForRun(bool bHostReplaced)
{
    std::vector<FparloSettingProblem> problems = ReadparloSettings().Problems;
    // When the caller supplies its own Host, the stored Host's problems, fatal or not, are
    // dropped.
    if (bHostReplaced)
    {
        std::erase_if(problems, [](const FparloSettingProblem& p) { return p.Setting == "Host"; });
    }
    for (const FparloSettingProblem& problem : problems)
    {
        // Fatal problems are logged as errors and the rest as warnings, and the list is returned
        // after logging.
        parlo::LogLine(LogParlo, problem.bFatal ? parlo::LogVerbosity::Error : parlo::LogVerbosity::Warning,
                       problem.Message);
    }
    return problems;
}

bool HasFatalSettingProblem(const std::vector<FparloSettingProblem>& problems)
{
    // True when any problem is fatal. Only a defective stored Host is added as fatal in this file.
    return std::any_of(problems.begin(), problems.end(),
                       [](const FparloSettingProblem& p) { return p.bFatal; });
}

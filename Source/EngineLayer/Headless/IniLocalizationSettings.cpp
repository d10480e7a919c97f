/*
 * Reads the editor config files on each call through LoadEditorConfig, picks out the Game or
 * engine target set by key, and answers engine membership by comparing GUIDs with the engine set.
 */
#include "EngineLayer/Headless/IniLocalizationSettings.h"

#include "EngineLayer/Core/AsciiCase.h"
#include "EngineLayer/Localization/TargetSetConfig.h"

namespace parlo
{

std::vector<LocalizationTargetSettings> IniLocalizationSettings::GetGameTargetSet()
{
    return ReadTargetSet(LoadEditorConfig(files_, paths_), kGameTargetsKey);
}

std::vector<LocalizationTargetSettings> IniLocalizationSettings::GetEngineTargetSet()
{
    return ReadTargetSet(LoadEditorConfig(files_, paths_), kEngineTargetsKey);
}

bool IniLocalizationSettings::IsMemberOfEngineTargetSet(const LocalizationTargetSettings& target)
{
    // An empty GUID is never a member, even if an engine target also has an empty GUID.
    if (target.Guid.empty())
    {
        return false;
    }
    // This reads the config files again, on every call.
    for (const LocalizationTargetSettings& engineTarget : GetEngineTargetSet())
    {
        // GUIDs match regardless of ASCII letter case.
        if (EqualsIgnoringCase(engineTarget.Guid, target.Guid))
        {
            return true;
        }
    }
    return false;
}

} // namespace parlo

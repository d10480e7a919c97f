#pragma once

// The headless localization settings: the Game and engine target sets read afresh from the editor
// config files, through the file system it is given, on every call (see TargetSetConfig.h for the
// files and the text they hold).

#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Localization/LocalizationTargets.h"

#include <utility>
#include <vector>

namespace parlo
{

class IniLocalizationSettings : public ILocalizationSettings
{
public:
    // `files` outlives this object.
    IniLocalizationSettings(IFileSystem& files, ProjectPaths paths) : files_(files), paths_(std::move(paths))
    {
    }

    // Reads the files afresh on every call; a missing file is an empty set. Any thread.
    std::vector<LocalizationTargetSettings> GetGameTargetSet() override;
    // True when the engine's target set has a target with the same GUID (a Game target never has).
    bool IsMemberOfEngineTargetSet(const LocalizationTargetSettings& target) override;
    std::vector<LocalizationTargetSettings> GetEngineTargetSet();

private:
    IFileSystem& files_;
    ProjectPaths paths_;
};

} // namespace parlo

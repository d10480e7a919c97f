#pragma once

// The localization target sets as the editor keeps them in its configuration: section
// [/Script/Localization.LocalizationSettings] of the editor config, key GameTargetsSettings for the
// Game set and EngineTargetsSettings for the engine's, one struct-text value per target. The
// editor config is the engine's Config/BaseEditor.ini (when an engine is configured and has one)
// with the project's Config/DefaultEditor.ini over it, so the project's "-" lines remove the
// engine's default targets and its "+" lines add its own, in order. Files may be UTF-8 or UTF-16LE
// with a byte-order mark, with CRLF or LF line ends.

#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Core/Status.h"
#include "EngineLayer/Localization/LocalizationTargets.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlo
{

// The section and keys of the target sets.
inline constexpr std::string_view kLocalizationSettingsSection = "/Script/Localization.LocalizationSettings";
inline constexpr std::string_view kGameTargetsKey = "GameTargetsSettings";
inline constexpr std::string_view kEngineTargetsKey = "EngineTargetsSettings";

// The editor config as described above, read through `files` (empty when neither file exists; a
// file that cannot be read counts as empty and is logged as a warning, category LogLocalization).
ConfigFile LoadEditorConfig(IFileSystem& files, const ProjectPaths& paths);

// The targets of one set, in order. A value that is not a target's struct text is skipped and
// logged as a warning (category LogLocalization).
std::vector<LocalizationTargetSettings> ReadTargetSet(const ConfigFile& config, std::string_view key);

// One target's settings from its struct text; Corrupt, saying why, when the text cannot be parsed
// (the message names the offset), is not a struct or names no target. Fields that are missing keep
// their defaults; unknown fields are skipped.
Result<LocalizationTargetSettings> ParseLocalizationTargetSettings(std::string_view text);

} // namespace parlo

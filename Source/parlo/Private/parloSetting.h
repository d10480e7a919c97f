#pragma once

// The plugin's settings, section "/Script/parlo.parloSetting", each property under its own name in
// the engine's text form (strings as written, bools True/False, the provider by its short name).
// They are read as the editor reads a config class of the Engine file, layer over layer:
//   1. the defaults of the property list below;
//   2. the project's Config/DefaultEngine.ini, which the team commits to source control (it may use
//      the prefixes of Default*.ini files: a plain, '+' or '.' line sets a value, '-' and '!' clear
//      it back to the default);
//   3. the user's own Saved/Config/<Platform>/Engine.ini, where the settings page saves (it wins);
//   4. PARLO_API_KEY in the environment, for the API key only.
// The property list (kparloSettingProperties) is the one description of the settings: the
// constructor takes the defaults from it, the config store reads and writes by it, and the settings
// page lists it. parloSettingSources.h says where each value came from and what was wrong with a
// stored one; a stored value is never replaced without a word.
//
// Nothing caches a setting: UparloSetting::GetDefault() reads the files at every call, so a value
// changed on the settings page counts for the next request. Saving changes only the key it saves
// and keeps every other byte of the file, its line ends and its encoding (a UTF-8 file becomes
// UTF-16LE once it holds text that is not ASCII, as the editor writes it).
//
// The API key is a secret: it is never logged or printed, the settings page shows it masked, the
// environment variable PARLO_API_KEY replaces the stored value when set, a file that holds it is
// written readable and writable by its owner only, and it is never written to the project's shared
// configuration.

#include "EngineLayer/Core/Status.h"
#include "EngineLayer/Editor/EditorRegistries.h"
#include "parloModel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct FparloSettingsReading;

class UparloSetting
{
public:
    // The defaults of the property list.
    UparloSetting();

    // The settings as configured right now, through the layers above (ReadparloSettings, without
    // its report). A missing file adds nothing; a stored value that cannot be read leaves the value
    // of the layer below; a Host with a trailing '/' is used without it. Needs the engine context
    // (for the project's paths). Safe from any thread; reads two small files and logs nothing.
    static UparloSetting GetDefault();

    // The user's file, where the settings page saves: <Project>/Saved/Config/<Platform>/Engine.ini.
    static std::string ConfigFilePath();
    // The project's shared file: <Project>/Config/DefaultEngine.ini.
    static std::string ProjectConfigFilePath();

    // Writes every property to the user's file, keeping the rest of the file. The API key is not
    // written while it comes from PARLO_API_KEY (the stored one is kept). Fails, saying why, when
    // the file is read-only or cannot be read or written (with the system's reason).
    parlo::Status SaveConfig() const;

    // Whether API_KEY holds the value of the environment variable rather than the stored one.
    bool IsApiKeyFromEnvironment() const { return bApiKeyFromEnvironment; }

    std::string Host;    // the service's base URL, without a trailing slash
    std::string API_KEY; // the subscription key, sent as the Authorization header
    ETranslatorType TranslatorProvider;
    bool TranslateAll;                 // translate everything again, ignoring existing translations
    bool Auto_GatherText;              // run GatherText before packing
    bool Auto_CompileText;             // run CompileText after applying the translations
    bool Auto_GenerateWordCountReport; // write the word-count reports after applying
    bool AutoCheckUpdate;              // ask the service for a newer plugin at the start of a run
    bool CheckTranslations;            // apply only returned translations that fit their source text
    std::string UploadPasswordPrefix;  // the fixed first part of the upload archive's password
    int32_t BackupsToKeep;             // how many backups Saved/parlo/Backups keeps (the newest)

private:
    friend FparloSettingsReading ReadparloSettings();
    bool bApiKeyFromEnvironment = false;
};

// The config section of the settings.
inline constexpr const char* kparloSettingSection = "/Script/parlo.parloSetting";

// The environment variable whose value replaces the stored API key.
inline constexpr const char* kApiKeyEnvironmentVariable = "PARLO_API_KEY";

// One property of the settings, in declaration order.
struct FparloSettingProperty
{
    using Field = std::variant<std::string UparloSetting::*, bool UparloSetting::*,
                               ETranslatorType UparloSetting::*, int32_t UparloSetting::*>;

    const char* Name;
    Field Member;
    const char* DefaultText; // the default in the engine's text form
    const char* Description; // shown on the settings page; empty when none
    bool bSecret;            // masked on the settings page, never logged or printed
};

inline constexpr const char* kparloSettingCategory = "Translate Setting";

// The range of BackupsToKeep. At least one, so that a restore can always be undone.
inline constexpr int32_t kMinBackupsToKeep = 1;
inline constexpr int32_t kMaxBackupsToKeep = 1000;

// The property list. UploadPasswordPrefix must match the translation service's.
// (An array with a constant initializer, so that it is ready before any other static object uses it.)
extern const std::array<FparloSettingProperty, 11> kparloSettingProperties;

// The property of that name (compared without regard to case, as config keys are), or null.
const FparloSettingProperty* FindparloSettingProperty(std::string_view name);

// The property's value in the engine's text form ("True", "DeepL", the string as it is).
std::string GetPropertyText(const UparloSetting& setting, const FparloSettingProperty& property);

// Sets the property from text in the engine's form (bools as the engine reads them: True/False,
// Yes/No, On/Off, 1/0 in any case; the provider also by display name or number). False with `error`
// set, and the setting unchanged, when the text is not a value of the property's type or is not
// allowed for it (Host must be an http:// or https:// address without a trailing slash;
// UploadPasswordPrefix must be printable ASCII, not empty; BackupsToKeep is a whole number from
// kMinBackupsToKeep to kMaxBackupsToKeep).
bool SetPropertyText(UparloSetting& setting, const FparloSettingProperty& property, std::string_view text,
                     std::string& error);

// What makes `host` unusable as the base of the request URLs ("is empty", "has no scheme ..."), or
// nothing when it is an http:// or https:// address with a host name. Trailing slashes are not a
// defect here (the stored value is used without them).
std::optional<std::string> HostDefect(std::string_view host);

// Where a value is saved.
enum class EparloSettingScope
{
    User,        // the user's Saved/Config/<Platform>/Engine.ini (the settings page's choice; it wins)
    ProjectWide, // the project's Config/DefaultEngine.ini, shared with the team through source control
};

// Checks `value` as SetPropertyText does and saves it in the normalised text form under the
// property's name, changing nothing else in the file (see SetConfigValueInText). Refused, with
// `error` saying why and what to do instead: an unknown property; a value that is not allowed; the
// API key project-wide (a secret must not be committed to source control); a target file that is
// read-only (a source-controlled file not checked out) or that exists but cannot be read.
bool SaveparloSettingText(EparloSettingScope scope, std::string_view property, std::string_view value,
                          std::string& error);

// How the settings page shows a secret value: "" when empty, otherwise a fixed row of asterisks
// that tells nothing about the value.
std::string MaskSecret(std::string_view value);

// The settings page's view of the settings (what the editor's settings module edits): lists the
// property list, reads each value through the layers when asked and saves each change at once in
// the user's file.
// The values it gives are the real ones; callers that show them mask the secret ones (MaskSecret).
class FparloSettingsPage final : public parlo::ISettingsObject
{
public:
    std::vector<parlo::SettingsProperty> Properties() const override;
    std::string GetValueText(const std::string& property) const override;
    parlo::Status SetValueText(const std::string& property, const std::string& value) override;
};

#pragma once

// The plugin's settings. They live in the project's user Engine configuration
// (Saved/Config/<Platform>/Engine.ini), section "/Script/parlo.parloSetting", each property under
// its own name in the engine's text form (strings as written, bools True/False, the provider by its
// short name). The property list below (kparloSettingProperties) is the one description of the
// settings: the constructor takes the defaults from it, the config store reads and writes by it, and
// the settings page lists it.
//
// Nothing caches a setting: UparloSetting::GetDefault() reads the file at every call, so a value
// changed on the settings page counts for the next request. Saving replaces the file atomically and
// keeps every other section and key of it.
//
// The API key is a secret: it is never logged or printed, the settings page shows it masked, the
// environment variable PARLO_API_KEY replaces the stored value when set, and a file that holds it
// is written readable and writable by its owner only.

#include "EngineLayer/Editor/EditorRegistries.h"
#include "parloModel.h"

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class UparloSetting
{
public:
    // The defaults of the property list.
    UparloSetting();

    // The settings as configured right now: the defaults, replaced by the values found in the
    // project's user Engine.ini (values that are not of the property's type are ignored), with
    // PARLO_API_KEY applied. A missing or unreadable file gives the defaults. Needs the engine
    // context (for the project's paths). Safe from any thread.
    static UparloSetting GetDefault();

    // Path of the file the settings live in: <Project>/Saved/Config/<Platform>/Engine.ini.
    static std::string ConfigFilePath();

    // Writes every property to the config file, keeping the rest of the file. The API key is not
    // written while it comes from PARLO_API_KEY (the stored one is kept). False with `error` set
    // when the file cannot be written.
    bool SaveConfig(std::string& error) const;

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
    std::string UploadPasswordPrefix;  // the fixed first part of the upload archive's password

private:
    bool bApiKeyFromEnvironment = false;
};

// The config section of the settings.
inline constexpr const char* kparloSettingSection = "/Script/parlo.parloSetting";

// The environment variable whose value replaces the stored API key.
inline constexpr const char* kApiKeyEnvironmentVariable = "PARLO_API_KEY";

// One property of the settings, in declaration order.
struct FparloSettingProperty
{
    using Field =
        std::variant<std::string UparloSetting::*, bool UparloSetting::*, ETranslatorType UparloSetting::*>;

    const char* Name;
    Field Member;
    const char* DefaultText; // the default in the engine's text form
    const char* Description; // shown on the settings page; empty when none
    bool bSecret;            // masked on the settings page, never logged or printed
};

inline constexpr const char* kparloSettingCategory = "Translate Setting";

// The property list. UploadPasswordPrefix must match the translation service's.
// (An array with a constant initializer, so that it is ready before any other static object uses it.)
extern const std::array<FparloSettingProperty, 9> kparloSettingProperties;

// The property of that name (compared without regard to case, as config keys are), or null.
const FparloSettingProperty* FindparloSettingProperty(std::string_view name);

// The property's value in the engine's text form ("True", "DeepL", the string as it is).
std::string GetPropertyText(const UparloSetting& setting, const FparloSettingProperty& property);

// Sets the property from text in the engine's form (bools also as true/false/1/0/yes/no in any case,
// the provider also by display name or number). False with `error` set when the text is not a value
// of the property's type or is not allowed for it (Host must be empty or an http(s) address without
// a trailing slash; UploadPasswordPrefix must be printable ASCII, not empty).
bool SetPropertyText(UparloSetting& setting, const FparloSettingProperty& property, std::string_view text,
                     std::string& error);

// How the settings page shows a secret value: "" when empty, otherwise a fixed row of asterisks
// that tells nothing about the value.
std::string MaskSecret(std::string_view value);

// The settings page's view of the settings (what the editor's settings module edits): lists the
// property list, reads each value from the config file when asked and saves each change at once.
// The values it gives are the real ones; callers that show them mask the secret ones (MaskSecret).
class FparloSettingsPage final : public parlo::ISettingsObject
{
public:
    std::vector<parlo::SettingsProperty> Properties() const override;
    std::string GetValueText(const std::string& property) const override;
    bool SetValueText(const std::string& property, const std::string& value, std::string& error) override;
};

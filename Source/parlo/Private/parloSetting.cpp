#include "parloSetting.h"

#include "EngineLayer/Core/AsciiCase.h"
#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/TextEncoding.h"

#include <cstdlib>
#include <optional>

namespace
{

std::optional<bool> ParseBool(std::string_view text)
{
    for (std::string_view yes : {"true", "1", "yes"})
    {
        if (parlo::EqualsIgnoringCase(text, yes))
        {
            return true;
        }
    }
    for (std::string_view no : {"false", "0", "no"})
    {
        if (parlo::EqualsIgnoringCase(text, no))
        {
            return false;
        }
    }
    return std::nullopt;
}

// Checks the values that are not free text; the message says what is expected.
bool CheckValue(std::string_view name, std::string_view value, std::string& error)
{
    if (name == "Host" && !value.empty())
    {
        const bool isHttp = parlo::StartsWithIgnoringCase(value, "http://") ||
                            parlo::StartsWithIgnoringCase(value, "https://");
        if (!isHttp || value.find_first_of(" \t\r\n") != std::string_view::npos)
        {
            error =
                "Host must be an http:// or https:// address (or empty), e.g. https://translate.example.com";
            return false;
        }
        if (value.back() == '/')
        {
            error = "Host must not end with '/': the request paths are appended to it as they are";
            return false;
        }
    }
    if (name == "UploadPasswordPrefix")
    {
        if (value.empty())
        {
            error = "UploadPasswordPrefix must not be empty";
            return false;
        }
        for (char c : value)
        {
            if (c < 0x20 || c > 0x7E)
            {
                error = "UploadPasswordPrefix must consist of printable ASCII characters";
                return false;
            }
        }
    }
    if (value.find_first_of("\r\n") != std::string_view::npos)
    {
        error = std::string(name) + " must not contain line breaks";
        return false;
    }
    return true;
}

// The API key from the environment, without surrounding white space; nothing when unset or empty.
std::optional<std::string> ApiKeyFromEnvironment()
{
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
    return std::string(key.substr(first, last - first + 1));
}

// The config file as it is now; an empty one when it is missing or unreadable.
parlo::ConfigFile LoadConfig(const std::string& path)
{
    const std::optional<std::vector<uint8_t>> bytes = parlo::Files::LoadBytes(path);
    return bytes ? parlo::ConfigFile::FromBytes(*bytes) : parlo::ConfigFile();
}

bool PlatformUsesCrLf()
{
    return std::string_view(parlo::Paths::PlatformConfigName()) == "Windows";
}

// The config file for a change: what it holds now (empty when it does not exist yet) and whether its
// lines end in CR LF (new files get the platform's line ends). Nothing, with `error` set, when the
// file exists but cannot be read: writing then would lose the rest of it.
std::optional<parlo::ConfigFile> LoadConfigForEdit(const std::string& path, bool& usesCrLf,
                                                   std::string& error)
{
    usesCrLf = PlatformUsesCrLf();
    const std::optional<std::vector<uint8_t>> bytes = parlo::Files::LoadBytes(path);
    if (!bytes)
    {
        if (parlo::Files::Exists(path))
        {
            error = "could not read " + path;
            return std::nullopt;
        }
        return parlo::ConfigFile();
    }
    if (!bytes->empty())
    {
        usesCrLf = parlo::DecodeTextFile(*bytes).find("\r\n") != std::string::npos;
    }
    return parlo::ConfigFile::FromBytes(*bytes);
}

// Writes the file, owner-only when it holds an API key. Line ends follow the file's own (new files
// get the platform's).
bool StoreConfig(const std::string& path, const parlo::ConfigFile& config, bool usesCrLf, std::string& error)
{
    const std::string text =
        config.ToText(usesCrLf ? parlo::ConfigLineEnding::CrLf : parlo::ConfigLineEnding::Lf);
    const bool utf16 = !parlo::IsAscii(text);
    const std::optional<std::string> storedKey = config.GetString(kparloSettingSection, "API_KEY");
    const bool holdsSecret = storedKey.has_value() && !storedKey->empty();
    const bool saved = (holdsSecret ? parlo::Files::SaveTextPrivate(path, text, utf16)
                                    : parlo::Files::SaveText(path, text, utf16))
                           .Saved();
    if (!saved)
    {
        error = "could not write " + path;
    }
    return saved;
}

} // namespace

constexpr std::array<FparloSettingProperty, 9> kparloSettingProperties = {{
    {"Host", &UparloSetting::Host, "https://api.parlo.example", "", false},
    {"API_KEY", &UparloSetting::API_KEY, "", "", true},
    {"TranslatorProvider", &UparloSetting::TranslatorProvider, "Auto", "Set translator", false},
    {"TranslateAll", &UparloSetting::TranslateAll, "False",
     "Ignore existing translations and translate all again.", false},
    {"Auto_GatherText", &UparloSetting::Auto_GatherText, "True",
     "Automatically execute the command to collect text before translation.", false},
    {"Auto_CompileText", &UparloSetting::Auto_CompileText, "True",
     "Automatically execute the compile text command after translation.", false},
    {"Auto_GenerateWordCountReport", &UparloSetting::Auto_GenerateWordCountReport, "True",
     "Automatically execute the command to generate a word count report after translation.", false},
    {"AutoCheckUpdate", &UparloSetting::AutoCheckUpdate, "True", "", false},
    {"UploadPasswordPrefix", &UparloSetting::UploadPasswordPrefix, "parlo.upload.v1.key",
     "The fixed first part of the upload archive's password; the translation service must use the same.",
     false},
}};

const FparloSettingProperty* FindparloSettingProperty(std::string_view name)
{
    for (const FparloSettingProperty& property : kparloSettingProperties)
    {
        if (parlo::EqualsIgnoringCase(property.Name, name))
        {
            return &property;
        }
    }
    return nullptr;
}

std::string GetPropertyText(const UparloSetting& setting, const FparloSettingProperty& property)
{
    struct Reader
    {
        const UparloSetting& setting;
        std::string operator()(std::string UparloSetting::*member) const { return setting.*member; }
        std::string operator()(bool UparloSetting::*member) const
        {
            return setting.*member ? "True" : "False";
        }
        std::string operator()(ETranslatorType UparloSetting::*member) const
        {
            return TranslatorTypeName(setting.*member);
        }
    };
    return std::visit(Reader{setting}, property.Member);
}

bool SetPropertyText(UparloSetting& setting, const FparloSettingProperty& property, std::string_view text,
                     std::string& error)
{
    struct Writer
    {
        UparloSetting& setting;
        const FparloSettingProperty& property;
        std::string_view text;
        std::string& error;

        bool operator()(std::string UparloSetting::*member) const
        {
            if (!CheckValue(property.Name, text, error))
            {
                return false;
            }
            setting.*member = std::string(text);
            return true;
        }
        bool operator()(bool UparloSetting::*member) const
        {
            const std::optional<bool> value = ParseBool(text);
            if (!value)
            {
                error = std::string(property.Name) + " takes True or False";
                return false;
            }
            setting.*member = *value;
            return true;
        }
        bool operator()(ETranslatorType UparloSetting::*member) const
        {
            const std::optional<ETranslatorType> value = ParseTranslatorType(text);
            if (!value)
            {
                error = std::string(property.Name) + " takes one of";
                for (const FTranslatorTypeInfo& info : kTranslatorTypes)
                {
                    error += std::string(" ") + info.Name;
                }
                return false;
            }
            setting.*member = *value;
            return true;
        }
    };
    return std::visit(Writer{setting, property, text, error}, property.Member);
}

std::string MaskSecret(std::string_view value)
{
    return value.empty() ? std::string() : std::string(8, '*');
}

UparloSetting::UparloSetting()
{
    for (const FparloSettingProperty& property : kparloSettingProperties)
    {
        std::string ignored;
        SetPropertyText(*this, property, property.DefaultText, ignored);
    }
}

std::string UparloSetting::ConfigFilePath()
{
    return parlo::Engine().Paths.ProjectSavedDir() + "Config/" + parlo::Paths::PlatformConfigName() +
           "/Engine.ini";
}

UparloSetting UparloSetting::GetDefault()
{
    UparloSetting setting;
    const parlo::ConfigFile config = LoadConfig(ConfigFilePath());
    for (const FparloSettingProperty& property : kparloSettingProperties)
    {
        if (const std::optional<std::string> text = config.GetString(kparloSettingSection, property.Name))
        {
            std::string ignored;
            // A value that is not of the property's type leaves the default, as the engine does.
            SetPropertyText(setting, property, *text, ignored);
        }
    }
    if (std::optional<std::string> key = ApiKeyFromEnvironment())
    {
        setting.API_KEY = std::move(*key);
        setting.bApiKeyFromEnvironment = true;
    }
    return setting;
}

bool UparloSetting::SaveConfig(std::string& error) const
{
    const std::string path = ConfigFilePath();
    bool usesCrLf = false;
    std::optional<parlo::ConfigFile> config = LoadConfigForEdit(path, usesCrLf, error);
    if (!config)
    {
        return false;
    }
    for (const FparloSettingProperty& property : kparloSettingProperties)
    {
        if (property.bSecret && bApiKeyFromEnvironment)
        {
            continue;
        }
        if (!config->Set(kparloSettingSection, property.Name, GetPropertyText(*this, property)))
        {
            error = std::string("cannot write the value of ") + property.Name;
            return false;
        }
    }
    return StoreConfig(path, *config, usesCrLf, error);
}

std::vector<parlo::SettingsProperty> FparloSettingsPage::Properties() const
{
    std::vector<parlo::SettingsProperty> properties;
    for (const FparloSettingProperty& property : kparloSettingProperties)
    {
        parlo::SettingsProperty listed;
        listed.Name = property.Name;
        listed.Category = kparloSettingCategory;
        listed.Description = property.Description;
        listed.bSecret = property.bSecret;
        if (std::holds_alternative<std::string UparloSetting::*>(property.Member))
        {
            listed.Type = "string";
        }
        else if (std::holds_alternative<bool UparloSetting::*>(property.Member))
        {
            listed.Type = "bool";
        }
        else
        {
            listed.Type = "ETranslatorType";
            for (const FTranslatorTypeInfo& info : kTranslatorTypes)
            {
                listed.EnumChoices.push_back(info.DisplayName);
            }
        }
        properties.push_back(std::move(listed));
    }
    return properties;
}

std::string FparloSettingsPage::GetValueText(const std::string& property) const
{
    const FparloSettingProperty* found = FindparloSettingProperty(property);
    return found == nullptr ? std::string() : GetPropertyText(UparloSetting::GetDefault(), *found);
}

bool FparloSettingsPage::SetValueText(const std::string& property, const std::string& value,
                                      std::string& error)
{
    const FparloSettingProperty* found = FindparloSettingProperty(property);
    if (found == nullptr)
    {
        error = "no setting named '" + property + "'";
        return false;
    }
    // Check and normalise the text through a scratch object, then change only this key in the file.
    UparloSetting scratch;
    if (!SetPropertyText(scratch, *found, value, error))
    {
        return false;
    }
    const std::string path = UparloSetting::ConfigFilePath();
    bool usesCrLf = false;
    std::optional<parlo::ConfigFile> config = LoadConfigForEdit(path, usesCrLf, error);
    if (!config)
    {
        return false;
    }
    if (!config->Set(kparloSettingSection, found->Name, GetPropertyText(scratch, *found)))
    {
        error = std::string("cannot write the value of ") + found->Name;
        return false;
    }
    return StoreConfig(path, *config, usesCrLf, error);
}

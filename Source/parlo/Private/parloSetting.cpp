/*
 * Converts the settings between their typed fields and the engine's text form, and edits config
 * files in place. The property table kparloSettingProperties drives this. GetPropertyText and
 * SetPropertyText visit each entry's member pointer, the constructor applies each entry's default
 * text, and the settings page lists the entries. A save runs LoadConfigForEdit, SetInConfig and
 * StoreConfig in that order. The file's text, line ends and byte encoding are captured before one
 * key changes and are restored when the file is written back.
 */
#include "parloSetting.h"

#include "parloSettingSources.h"

#include "EngineLayer/Core/AsciiCase.h"
#include "EngineLayer/Core/ConfigFile.h"
#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/TextEncoding.h"

#include <charconv>
#include <optional>
#include <system_error>

namespace
{

// Matches four spellings for each answer without regard to case, so "YES" gives true and "Off"
// gives false. Anything else, including an empty string or a value with surrounding spaces, gives
// nothing.
std::optional<bool> ParseBool(std::string_view text)
{
    for (std::string_view yes : {"true", "yes", "on", "1"})
    {
        if (parlo::EqualsIgnoringCase(text, yes))
        {
            return true;
        }
    }
    for (std::string_view no : {"false", "no", "off", "0"})
    {
        if (parlo::EqualsIgnoringCase(text, no))
        {
            return false;
        }
    }
    return std::nullopt;
}

// A whole number in decimal, as the engine writes an int32 property; nothing when the text is not one.
std::optional<int32_t> ParseInt32(std::string_view text)
{
    // A leading '+' is stepped over because from_chars does not accept one. The checks that follow
    // reject "" and "+" (nothing left to parse), "12a" (stop short of end), and "3000000000" (out
    // of range for int32).
    int32_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (!text.empty() && text.front() == '+')
    {
        ++begin;
    }
    const auto [stop, problem] = std::from_chars(begin, end, value);
    if (begin == end || problem != std::errc() || stop != end)
    {
        return std::nullopt;
    }
    return value;
}

// Checks the values that are not free text; the message says what is expected.
bool CheckValue(std::string_view name, std::string_view value, std::string& error)
{
    // Only Host and UploadPasswordPrefix have rules of their own. Every string property, API_KEY
    // included, still goes through the line-break check at the end.
    if (name == "Host")
    {
        if (const std::optional<std::string> defect = HostDefect(value))
        {
            error = "Host " + *defect +
                    ": it must be the translation service's http:// or https:// address, e.g. "
                    "https://translate.example.com";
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
            // The range 0x20..0x7E is printable ASCII. The bytes of non-ASCII text fail one of the
            // two tests whether char is signed or not.
            if (c < 0x20 || c > 0x7E)
            {
                error = "UploadPasswordPrefix must consist of printable ASCII characters";
                return false;
            }
        }
    }
    // The value is written as one key=value line, and a line break inside it would split that
    // line.
    if (value.find_first_of("\r\n") != std::string_view::npos)
    {
        error = std::string(name) + " must not contain line breaks";
        return false;
    }
    return true;
}

// How a config file is written, so that a change keeps it as it was.
enum class EFileEncoding
{
    Utf8,       // without a byte-order mark; becomes UTF-16LE once the text is not ASCII (as the editor does)
    Utf8Bom,    // UTF-8 with a byte-order mark
    Utf16LeBom, // the editor's form for text that is not ASCII (a UTF-16BE file is written back so too)
};

// The state carried from LoadConfigForEdit through SetInConfig to StoreConfig. StoreConfig uses
// the recorded Encoding and LineEnding to write the file back in its own form.
struct FEditableConfig
{
    std::string Text; // decoded to UTF-8
    parlo::ConfigLineEnding LineEnding = parlo::ConfigLineEnding::Lf;
    EFileEncoding Encoding = EFileEncoding::Utf8;
};

// Looks only at the leading bytes. Both UTF-16 byte-order marks map to Utf16LeBom, and anything
// without a mark counts as Utf8.
EFileEncoding EncodingOf(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
    {
        return EFileEncoding::Utf16LeBom;
    }
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    {
        return EFileEncoding::Utf8Bom;
    }
    return EFileEncoding::Utf8;
}

// The config file for a change: its text, line ends and encoding (new files: the platform's line
// ends, UTF-8). Fails when the file is read-only or exists but cannot be read: writing then would
// overwrite what source control guards or lose the rest of the file.
parlo::Result<FEditableConfig> LoadConfigForEdit(const std::string& path)
{
    parlo::IFileSystem& files = *parlo::Engine().FileSystem;
    // When Stat yields nothing, as for an absent file, a default FileInfo is used, so only a file
    // reported read-only is refused here.
    if (files.Stat(path).value_or(parlo::FileInfo{}).ReadOnly)
    {
        return parlo::Status::PermissionDenied(
            path + " is read-only (a file under source control that is not checked out?): make it writable, "
                   "e.g. check it out, and try again");
    }
    FEditableConfig config;
    // The platform's line end is kept for a new file, or for one with no '\n' from which to learn
    // its own.
    const bool platformUsesCrLf = std::string_view(parlo::Paths::PlatformConfigName()) == "Windows";
    config.LineEnding = platformUsesCrLf ? parlo::ConfigLineEnding::CrLf : parlo::ConfigLineEnding::Lf;
    const parlo::Result<std::vector<uint8_t>> bytes = files.ReadFile(path);
    if (!bytes)
    {
        // An absent file is not an error. The empty text with platform line ends and Utf8 lets the
        // first save create the file.
        if (bytes.status().IsNotFound())
        {
            return config;
        }
        return bytes.status();
    }
    config.Text = parlo::DecodeTextFile(*bytes);
    config.Encoding = EncodingOf(*bytes);
    // Any CRLF in the text makes the whole file CrLf. For example, "a\r\nb\nc\n" gives CrLf.
    if (config.Text.find('\n') != std::string::npos)
    {
        config.LineEnding = config.Text.find("\r\n") != std::string::npos ? parlo::ConfigLineEnding::CrLf
                                                                          : parlo::ConfigLineEnding::Lf;
    }
    return config;
}

// Sets one property's text in the file's text. False with `error` set when it cannot be written.
bool SetInConfig(FEditableConfig& config, const FparloSettingProperty& property, const std::string& text,
                 std::string& error)
{
    // The text is only replaced when SetConfigValueInText returns a result, so a refusal leaves
    // config.Text as it was.
    std::optional<std::string> changed = parlo::SetConfigValueInText(config.Text, kparloSettingSection,
                                                                     property.Name, text, config.LineEnding);
    if (!changed)
    {
        error = std::string("cannot write the value of ") + property.Name;
        return false;
    }
    config.Text = std::move(*changed);
    return true;
}

// Writes the file in its own encoding, owner-only when it holds an API key.
parlo::Status StoreConfig(const std::string& path, const FEditableConfig& config)
{
    // A Utf8 file that gains "é" is written as UTF-16LE. A Utf8Bom file stays UTF-8 whatever it
    // holds.
    const bool utf16 = config.Encoding == EFileEncoding::Utf16LeBom ||
                       (config.Encoding == EFileEncoding::Utf8 && !parlo::IsAscii(config.Text));
    // A UTF-8 byte-order mark is text like any other to the writer.
    const std::string text =
        config.Encoding == EFileEncoding::Utf8Bom ? "\xEF\xBB\xBF" + config.Text : config.Text;
    // Parses the text about to be written, so a non-empty API_KEY already in the file also makes
    // the file owner-only, even when this save changed another key.
    const std::optional<std::string> storedKey =
        parlo::ConfigFile::FromText(config.Text).GetString(kparloSettingSection, "API_KEY");
    const bool holdsSecret = storedKey.has_value() && !storedKey->empty();
    const parlo::WriteOptions options{holdsSecret};
    parlo::IFileSystem& files = *parlo::Engine().FileSystem;
    return (utf16 ? files.WriteFile(path, parlo::EncodeUtf16LeWithBom(text), options)
                  : files.WriteFile(path, std::string_view(text), options))
        .status();
}

} // namespace

// Each DefaultText must be accepted by SetPropertyText, because the constructor ignores its error.
// The order matters elsewhere: a reading's Origins are indexed by an entry's position in this
// array.
constexpr std::array<FparloSettingProperty, 11> kparloSettingProperties = {{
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
    {"CheckTranslations", &UparloSetting::CheckTranslations, "True",
     "Apply only the returned translations that keep the format arguments, plural and gender forms, "
     "rich-text tags, line breaks and edge white space of their source text; the others keep the "
     "previous translation.",
     false},
    {"UploadPasswordPrefix", &UparloSetting::UploadPasswordPrefix, "parlo.upload.v1.key",
     "The fixed first part of the upload archive's password; the translation service must use the same.",
     false},
    {"BackupsToKeep", &UparloSetting::BackupsToKeep, "20",
     "How many backups of the localization files Saved/parlo/Backups keeps (the newest, 1 to 1000); "
     "'parlo restore' puts one back.",
     false},
}};

// Linear search, first match wins, so "host" or "HOST" both find Host. The returned pointer points
// into kparloSettingProperties itself.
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

// std::visit picks the Reader overload by the member pointer's type. Because bools always come out
// as "True"/"False", a value accepted as "yes" is written back as "True".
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
        std::string operator()(int32_t UparloSetting::*member) const
        {
            return std::to_string(setting.*member);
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
            // Only string members run CheckValue. The other types are checked by their parsers.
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
                // Assignment happens only after the check in each overload, so a refused value
                // leaves the setting unchanged.
                error = std::string(property.Name) + " takes True or False (also Yes/No, On/Off, 1/0)";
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
                // The message appends each kTranslatorTypes Name, space-separated, after "takes
                // one of".
                for (const FTranslatorTypeInfo& info : kTranslatorTypes)
                {
                    error += std::string(" ") + info.Name;
                }
                return false;
            }
            setting.*member = *value;
            return true;
        }
        bool operator()(int32_t UparloSetting::*member) const
        {
            const std::optional<int32_t> value = ParseInt32(text);
            // The range applies only to BackupsToKeep, and any other int32 property takes any
            // int32. For "0" the message reads "BackupsToKeep takes a whole number from 1 to
            // 1000".
            const bool bBackupCount = std::string_view(property.Name) == "BackupsToKeep";
            if (!value || (bBackupCount && (*value < kMinBackupsToKeep || *value > kMaxBackupsToKeep)))
            {
                error = std::string(property.Name) + " takes a whole number";
                if (bBackupCount)
                {
                    error += " from " + std::to_string(kMinBackupsToKeep) + " to " +
                             std::to_string(kMaxBackupsToKeep);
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
    // Always eight asterisks, so the length of the secret is not revealed. An empty value stays
    // empty so the page still shows that nothing is set.
    return value.empty() ? std::string() : std::string(8, '*');
}

UparloSetting::UparloSetting()
{
    // Every field, bApiKeyFromEnvironment aside, is set here from the table's default text.
    for (const FparloSettingProperty& property : kparloSettingProperties)
    {
        std::string ignored;
        SetPropertyText(*this, property, property.DefaultText, ignored);
    }
}

std::optional<std::string> HostDefect(std::string_view host)
{
    if (host.empty())
    {
        return "is empty";
    }
    if (host.find_first_of(" \t\r\n") != std::string_view::npos)
    {
        return "contains white space";
    }
    const size_t schemeEnd = host.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
    {
        return "has no scheme (http:// or https://)";
    }
    const std::string_view scheme = host.substr(0, schemeEnd);
    if (!parlo::EqualsIgnoringCase(scheme, "http") && !parlo::EqualsIgnoringCase(scheme, "https"))
    {
        return "has the scheme " + std::string(scheme) + "://, not http:// or https://";
    }
    // Skips the three characters of "://" to reach what follows the scheme.
    const std::string_view rest = host.substr(schemeEnd + 3);
    if (rest.empty() || rest.front() == '/')
    {
        return "names no host";
    }
    return std::nullopt;
}

std::string UparloSetting::ConfigFilePath()
{
    // The user's file, under the project's Saved directory and the platform's config name.
    return parlo::Engine().Paths.ProjectSavedDir() + "Config/" + parlo::Paths::PlatformConfigName() +
           "/Engine.ini";
}

std::string UparloSetting::ProjectConfigFilePath()
{
    return parlo::Engine().Paths.ProjectConfigDir() + "DefaultEngine.ini";
}

UparloSetting UparloSetting::GetDefault()
{
    // Reads both files and the environment on every call and drops the reading's origins and
    // problems.
    return ReadparloSettings().Setting;
}

parlo::Status UparloSetting::SaveConfig() const
{
    const std::string path = ConfigFilePath();
    parlo::Result<FEditableConfig> config = LoadConfigForEdit(path);
    if (!config)
    {
        return config.status();
    }
    // Every property is set before StoreConfig runs. The first SetInConfig failure returns
    // InvalidArgument, and the file is not written.
    for (const FparloSettingProperty& property : kparloSettingProperties)
    {
        // While the key comes from PARLO_API_KEY it is not persisted, and whatever key the file
        // holds stays in it.
        if (property.bSecret && bApiKeyFromEnvironment)
        {
            continue;
        }
        if (std::string error; !SetInConfig(*config, property, GetPropertyText(*this, property), error))
        {
            return parlo::Status::InvalidArgument(std::move(error));
        }
    }
    return StoreConfig(path, *config);
}

bool SaveparloSettingText(EparloSettingScope scope, std::string_view property, std::string_view value,
                          std::string& error)
{
    const FparloSettingProperty* found = FindparloSettingProperty(property);
    if (found == nullptr)
    {
        error = "no setting named '" + std::string(property) + "'";
        return false;
    }
    // The path is chosen first so that the refusal for a secret can name the file.
    const std::string path = scope == EparloSettingScope::User ? UparloSetting::ConfigFilePath()
                                                               : UparloSetting::ProjectConfigFilePath();
    if (scope == EparloSettingScope::ProjectWide && found->bSecret)
    {
        error = std::string(found->Name) + " is not written to " + path +
                ": that file is shared through source control, and a secret must not be committed. Keep the "
                "key for yourself with 'parlo settings set " +
                found->Name + " -' (stored in " + UparloSetting::ConfigFilePath() +
                ", readable by you only) or in the environment variable " + kApiKeyEnvironmentVariable;
        return false;
    }
    // Check and normalise the text through a scratch object, then change only this key in the file.
    UparloSetting scratch;
    if (!SetPropertyText(scratch, *found, value, error))
    {
        return false;
    }
    // The file is only opened after the value passed, so a refused value never touches it.
    parlo::Result<FEditableConfig> config = LoadConfigForEdit(path);
    if (!config)
    {
        error = config.status().message();
        return false;
    }
    // The scratch object's normalised text is what gets written. For example, "on" for
    // TranslateAll is stored as "True".
    if (!SetInConfig(*config, *found, GetPropertyText(scratch, *found), error))
    {
        return false;
    }
    if (const parlo::Status stored = StoreConfig(path, *config); !stored.ok())
    {
        error = stored.message();
        return false;
    }
    return true;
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
        // The final else covers the fourth alternative of the variant, ETranslatorType.
        if (std::holds_alternative<std::string UparloSetting::*>(property.Member))
        {
            listed.Type = "string";
        }
        else if (std::holds_alternative<bool UparloSetting::*>(property.Member))
        {
            listed.Type = "bool";
        }
        else if (std::holds_alternative<int32_t UparloSetting::*>(property.Member))
        {
            listed.Type = "int32";
        }
        else
        {
            listed.Type = "ETranslatorType";
            for (const FTranslatorTypeInfo& info : kTranslatorTypes)
            {
                // The choices are the display names, while SetPropertyText's error lists the short
                // names. Both come from the same kTranslatorTypes entries.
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
    // An unknown name gives an empty string. A known one is read through every layer on each call,
    // the real API key included.
    return found == nullptr ? std::string() : GetPropertyText(UparloSetting::GetDefault(), *found);
}

parlo::Status FparloSettingsPage::SetValueText(const std::string& property, const std::string& value)
{
    std::string error;
    if (SaveparloSettingText(EparloSettingScope::User, property, value, error))
    {
        return parlo::Status::Ok();
    }
    // Refused for the value when it is not one of the property's; otherwise the user's file refused.
    const FparloSettingProperty* found = FindparloSettingProperty(property);
    UparloSetting scratch;
    std::string valueProblem;
    // Re-running the check on a scratch object tells a bad name or value apart from a file that
    // could not be read or written. Both failures leave the same error text.
    if (found == nullptr || !SetPropertyText(scratch, *found, value, valueProblem))
    {
        return parlo::Status::InvalidArgument(error);
    }
    return parlo::Status::IoError(error);
}

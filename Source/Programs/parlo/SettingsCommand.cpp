// parlo settings: the plugin's settings page on the command line. Lists every setting with its
// category, type, description, value and choices, shows one value, or changes one and saves it in
// the project's user Engine.ini, exactly where the editor's settings page keeps it.

#include "EngineLayer/Core/Engine.h"
#include "Programs/parlo/Commands.h"
#include "parloSetting.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace parlo::cli
{
namespace
{

constexpr const char* kUsage =
    "usage: parlo settings [list | get KEY | set KEY VALUE] [--project P]\n"
    "\n"
    "Shows and changes the plugin's settings (Project Settings > Plugins > HandyLocalizationSetting),\n"
    "kept in <Project>/Saved/Config/<Platform>/Engine.ini, section [/Script/parlo.parloSetting].\n"
    "\n"
    "  list           every setting with its category, type, description, value and choices (default)\n"
    "  get KEY        the value of one setting\n"
    "  set KEY VALUE  changes one setting and saves it; a VALUE of - reads the value from the first\n"
    "                 line of standard input (keeps the API key out of the shell history)\n"
    "  --project P    the project: a .uproject file or the folder holding one (default: .)\n"
    "  --             ends the options (for a VALUE that starts with -)\n"
    "\n"
    "KEY is a setting's name in any case. Switches take True or False; TranslatorProvider takes\n"
    "Auto, Microsoft, Google, DeepL or AWS. The API key is never printed: it shows as ******** when\n"
    "set. PARLO_API_KEY in the environment overrides the stored key.\n"
    "\n"
    "Exit status: 0 done; 1 unknown setting, invalid value, or the settings file cannot be read or\n"
    "written; 2 wrong usage or no project found.\n";

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "parlo settings: %s\n\n%s", message.c_str(), kUsage);
    return 2;
}

// The value as the page shows it: secrets masked, with where the key comes from.
std::string ShownValue(const SettingsProperty& property, const std::string& value,
                       const UparloSetting& current)
{
    if (!property.bSecret)
    {
        return value;
    }
    if (value.empty())
    {
        return "(not set)";
    }
    std::string shown = MaskSecret(value);
    if (current.IsApiKeyFromEnvironment())
    {
        shown += std::string(" (from ") + kApiKeyEnvironmentVariable + ")";
    }
    return shown;
}

void PrintList(FparloSettingsPage& page)
{
    const UparloSetting current = UparloSetting::GetDefault();
    std::printf("Settings of %s\n(%s, section [%s])\n", parlo::Engine().Paths.ProjectName().c_str(),
                UparloSetting::ConfigFilePath().c_str(), kparloSettingSection);
    std::string category;
    for (const SettingsProperty& property : page.Properties())
    {
        if (property.Category != category)
        {
            category = property.Category;
            std::printf("\n%s\n", category.c_str());
        }
        const std::string value = page.GetValueText(property.Name);
        std::printf("  %s = %s\n", property.Name.c_str(), ShownValue(property, value, current).c_str());
        std::string type = "      type: " + property.Type;
        if (property.bSecret)
        {
            type += " (secret)";
        }
        if (!property.EnumChoices.empty())
        {
            type += "; choices:";
            for (const std::string& choice : property.EnumChoices)
            {
                type += " " + choice;
            }
        }
        std::printf("%s\n", type.c_str());
        if (!property.Description.empty())
        {
            std::printf("      %s\n", property.Description.c_str());
        }
    }
}

const SettingsProperty* FindProperty(const std::vector<SettingsProperty>& properties, const std::string& name)
{
    const FparloSettingProperty* found = FindparloSettingProperty(name);
    if (found == nullptr)
    {
        return nullptr;
    }
    for (const SettingsProperty& property : properties)
    {
        if (property.Name == found->Name)
        {
            return &property;
        }
    }
    return nullptr;
}

int UnknownSetting(const std::string& name)
{
    std::fprintf(stderr, "parlo settings: no setting named '%s' (see 'parlo settings list')\n", name.c_str());
    return 1;
}

int Get(FparloSettingsPage& page, const std::string& name)
{
    const std::vector<SettingsProperty> properties = page.Properties();
    const SettingsProperty* property = FindProperty(properties, name);
    if (property == nullptr)
    {
        return UnknownSetting(name);
    }
    const std::string value = page.GetValueText(property->Name);
    std::printf("%s\n", ShownValue(*property, value, UparloSetting::GetDefault()).c_str());
    return 0;
}

int Set(FparloSettingsPage& page, const std::string& name, std::string value)
{
    const std::vector<SettingsProperty> properties = page.Properties();
    const SettingsProperty* property = FindProperty(properties, name);
    if (property == nullptr)
    {
        return UnknownSetting(name);
    }
    if (value == "-")
    {
        if (!std::getline(std::cin, value))
        {
            value.clear();
        }
        if (!value.empty() && value.back() == '\r')
        {
            value.pop_back();
        }
    }
    std::string error;
    if (!page.SetValueText(property->Name, value, error))
    {
        std::fprintf(stderr, "parlo settings: %s\n", error.c_str());
        return 1;
    }
    const UparloSetting current = UparloSetting::GetDefault();
    std::printf("%s = %s\n", property->Name.c_str(),
                ShownValue(*property, page.GetValueText(property->Name), current).c_str());
    if (property->bSecret && current.IsApiKeyFromEnvironment())
    {
        std::fprintf(stderr, "parlo settings: note: %s is set and overrides the stored key\n",
                     kApiKeyEnvironmentVariable);
    }
    return 0;
}

} // namespace

int RunSettings(const Args& args)
{
    std::string projectArg = ".";
    std::vector<std::string> words;
    bool optionsEnded = false; // after "--" every argument is a word (a value may start with '-')
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (optionsEnded)
        {
            words.push_back(arg);
        }
        else if (arg == "--")
        {
            optionsEnded = true;
        }
        else if (arg == "--help" || arg == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        else if (arg == "--project")
        {
            if (i + 1 >= args.size())
            {
                return UsageError("--project needs a value");
            }
            projectArg = args[++i];
        }
        else if (arg.rfind("--project=", 0) == 0)
        {
            projectArg = arg.substr(std::string("--project=").size());
        }
        else if (arg.size() > 1 && arg[0] == '-' && arg != "-")
        {
            return UsageError("unknown option '" + arg + "'");
        }
        else
        {
            words.push_back(arg);
        }
    }

    std::string error;
    const std::optional<ProjectPaths> project = FindProject(projectArg, "", error);
    if (!project)
    {
        std::fprintf(stderr, "parlo settings: %s\n", error.c_str());
        return 2;
    }
    EngineContext context;
    context.Paths = *project;
    ScopedEngine installed(context);
    FparloSettingsPage page;

    const std::string action = words.empty() ? "list" : words[0];
    if (action == "list" && words.size() <= 1)
    {
        PrintList(page);
        return 0;
    }
    if (action == "get" && words.size() == 2)
    {
        return Get(page, words[1]);
    }
    if (action == "set" && words.size() == 3)
    {
        return Set(page, words[1], words[2]);
    }
    if (action == "list" || action == "get" || action == "set")
    {
        return UsageError("wrong number of arguments for '" + action + "'");
    }
    return UsageError("unknown action '" + action + "'");
}

} // namespace parlo::cli

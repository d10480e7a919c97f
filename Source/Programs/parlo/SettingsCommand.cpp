// parlo settings: the plugin's settings page on the command line. Lists every setting with its
// value, where that value comes from, its category, type, description and choices; shows one value;
// or changes one and saves it in the user's Engine.ini, exactly where the editor's settings page
// keeps it, or with --project-wide in the project's Config/DefaultEngine.ini that the team shares.

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Headless/PosixFiles/PosixFileSystem.h"
#include "Programs/parlo/Commands.h"
#include "parloSetting.h"
#include "parloSettingSources.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace parlo::cli
{
namespace
{

// The text for --help and for every usage error. Its exit statuses match the returns below: 1
// comes from UnknownSetting and from a refused save, and 2 comes from UsageError and from a
// project that cannot be found.
constexpr const char* kUsage =
    "usage: parlo settings [list | get KEY | set KEY VALUE [--project-wide]] [--project P]\n"
    "\n"
    "Shows and changes the plugin's settings (Project Settings > Plugins > HandyLocalizationSetting),\n"
    "section [/Script/parlo.parloSetting]. They are read as the editor reads them: the defaults, then\n"
    "the project's Config/DefaultEngine.ini (shared with the team), then your own\n"
    "Saved/Config/<Platform>/Engine.ini (it wins), then PARLO_API_KEY for the API key.\n"
    "\n"
    "  list            every setting with its value and where the value comes from (default, project,\n"
    "                  user, environment), its category, type, description and choices, and what is\n"
    "                  wrong with a stored value (default)\n"
    "  get KEY         the value of one setting\n"
    "  set KEY VALUE   changes one setting and saves it in your own Engine.ini; a VALUE of - reads the\n"
    "                  value from the first line of standard input (keeps the API key out of the shell\n"
    "                  history)\n"
    "  --project-wide  with set: saves in the project's Config/DefaultEngine.ini instead, for everyone\n"
    "                  who shares the project (never the API key: a secret must not be committed)\n"
    "  --project P     the project: a .uproject file or the folder holding one (default: .)\n"
    "  --              ends the options (for a VALUE that starts with -)\n"
    "\n"
    "KEY is a setting's name in any case. Switches take True or False (also Yes/No, On/Off, 1/0);\n"
    "TranslatorProvider takes Auto, Microsoft, Google, DeepL or AWS; Host takes the service's http://\n"
    "or https:// address; BackupsToKeep takes a whole number from 1 to 1000 (see 'parlo restore').\n"
    "The API key is never printed: it shows as ******** when set. PARLO_API_KEY in the environment\n"
    "overrides the stored key.\n"
    "\n"
    "Exit status: 0 done; 1 unknown setting, invalid value, the API key for the project-wide file, or a\n"
    "settings file that cannot be read or written (also a read-only one, e.g. not checked out of source\n"
    "control); 2 wrong usage or no project found.\n";

// Prints the message, a blank line and the whole usage to standard error. It returns 2, the status
// for wrong usage, so a caller can return its result directly.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "parlo settings: %s\n\n%s", message.c_str(), kUsage);
    return 2;
}

// A value as the page shows it: secrets masked.
std::string ShownValue(const FparloSettingProperty& property, const std::string& value)
{
    if (!property.bSecret)
    {
        return value;
    }
    // An empty secret shows as "(not set)" rather than as a mask, so the list can tell an unset
    // key from a set one without printing either. Values that are not secret are shown unchanged,
    // even when empty.
    return value.empty() ? "(not set)" : MaskSecret(value);
}

// Where a value comes from, as the list shows it.
std::string ShownSource(const FparloSettingOrigin& origin)
{
    // The environment is named by its variable rather than by the source's plain name, so the user
    // sees which variable to unset.
    if (origin.Source == EparloSettingSource::Environment)
    {
        return std::string("environment: ") + kApiKeyEnvironmentVariable;
    }
    return ToString(origin.Source);
}

// What is wrong with the stored values, on standard error.
void PrintProblems(const std::vector<FparloSettingProblem>& problems)
{
    for (const FparloSettingProblem& problem : problems)
    {
        // bFatal only picks the label. Every problem is printed, and none of them changes the exit
        // status of a list, which RunSettings always ends with 0.
        std::fprintf(stderr, "parlo settings: %s: %s\n", problem.bFatal ? "error" : "warning",
                     problem.Message.c_str());
    }
}

void PrintList(FparloSettingsPage& page)
{
    // One reading supplies every value and every source, so what a line shows and where it says
    // the value came from always belong to the same state of the files and the environment.
    const FparloSettingsReading reading = ReadparloSettings();
    std::printf("Settings of %s, section [%s]\n  project: %s\n  user:    %s (wins)\n",
                parlo::Engine().Paths.ProjectName().c_str(), kparloSettingSection,
                UparloSetting::ProjectConfigFilePath().c_str(), UparloSetting::ConfigFilePath().c_str());
    std::string category;
    for (const SettingsProperty& listed : page.Properties())
    {
        // Dereferenced unchecked, so every name the page lists must also be found by
        // FindparloSettingProperty.
        const FparloSettingProperty& property = *FindparloSettingProperty(listed.Name);
        // A heading is printed only when the category differs from the one before it. Properties
        // of one category must therefore be adjacent for their heading to appear once. A first
        // property with an empty category gets no heading.
        if (listed.Category != category)
        {
            category = listed.Category;
            std::printf("\n%s\n", category.c_str());
        }
        std::printf("  %s = %s  (%s)\n", listed.Name.c_str(),
                    ShownValue(property, GetPropertyText(reading.Setting, property)).c_str(),
                    ShownSource(reading.OriginOf(property)).c_str());
        std::string type = "      type: " + listed.Type;
        if (listed.bSecret)
        {
            type += " (secret)";
        }
        if (!listed.EnumChoices.empty())
        {
            type += "; choices:";
            for (const std::string& choice : listed.EnumChoices)
            {
                type += " " + choice;
            }
        }
        std::printf("%s\n", type.c_str());
        if (!listed.Description.empty())
        {
            std::printf("      %s\n", listed.Description.c_str());
        }
    }
    // Standard output is flushed before the problems go to standard error. When both streams go to
    // one terminal or file, the warnings then come after the list and not in the middle of it.
    std::fflush(stdout);
    PrintProblems(reading.Problems);
}

// Resolves the typed name through FindparloSettingProperty, then returns the page's entry whose
// name equals the canonical name it found. The result is null when either lookup fails. The
// pointer points into properties, which is why Get and Set keep their own copy of the vector alive
// while they use it.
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
    const SettingsProperty* listed = FindProperty(properties, name);
    if (listed == nullptr)
    {
        return UnknownSetting(name);
    }
    const FparloSettingProperty& property = *FindparloSettingProperty(listed->Name);
    const FparloSettingsReading reading = ReadparloSettings();
    std::string shown = ShownValue(property, GetPropertyText(reading.Setting, property));
    // Only the variable's name is added, never its value, and a secret still shows masked. For a
    // set PARLO_API_KEY the output is the mask followed by " (from PARLO_API_KEY)".
    if (reading.OriginOf(property).Source == EparloSettingSource::Environment)
    {
        shown += std::string(" (from ") + kApiKeyEnvironmentVariable + ")";
    }
    std::printf("%s\n", shown.c_str());
    return 0;
}

int Set(FparloSettingsPage& page, const std::string& name, std::string value, EparloSettingScope scope)
{
    const std::vector<SettingsProperty> properties = page.Properties();
    const SettingsProperty* listed = FindProperty(properties, name);
    if (listed == nullptr)
    {
        return UnknownSetting(name);
    }
    const FparloSettingProperty& property = *FindparloSettingProperty(listed->Name);
    // With "-" the value is the first line of standard input. At end of input or on a read error
    // it becomes empty, and the save then judges the empty value. A trailing '\r' is dropped, so a
    // piped "key\r\n" saves "key".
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
    // The save both checks and writes the value. When it refuses, only its error is printed and
    // the status is 1, before anything is echoed back.
    if (!SaveparloSettingText(scope, property.Name, value, error))
    {
        std::fprintf(stderr, "parlo settings: %s\n", error.c_str());
        return 1;
    }
    // The value as it was saved: in the normalised text form (a saved value always reads back).
    UparloSetting saved;
    // The result is ignored because the save just accepted the same text. saved starts from
    // defaults, so GetPropertyText returns the value in the form the file holds rather than as the
    // user typed it.
    SetPropertyText(saved, property, value, error);
    const std::string file = scope == EparloSettingScope::User ? UparloSetting::ConfigFilePath()
                                                               : UparloSetting::ProjectConfigFilePath();
    std::printf("%s = %s  (saved in %s)\n", property.Name,
                ShownValue(property, GetPropertyText(saved, property)).c_str(), file.c_str());

    // Say so when a layer above the one written keeps the saved value from being used.
    const FparloSettingsReading reading = ReadparloSettings();
    // The reading is taken after the write, so it includes the new value. The environment beats
    // every file. A project-wide write is also hidden when the user's file sets the same key, and
    // that case names the user's file from the reading.
    const FparloSettingOrigin& inUse = reading.OriginOf(property);
    if (inUse.Source == EparloSettingSource::Environment)
    {
        std::fprintf(stderr, "parlo settings: note: %s is set and overrides the stored key\n",
                     kApiKeyEnvironmentVariable);
    }
    else if (scope == EparloSettingScope::ProjectWide && inUse.Source == EparloSettingSource::User)
    {
        std::fprintf(stderr,
                     "parlo settings: note: your own %s also sets %s, and that value wins for you ('parlo "
                     "settings list' shows the value in use)\n",
                     inUse.File.c_str(), property.Name);
    }
    return 0;
}

} // namespace

int RunSettings(const Args& args)
{
    std::string projectArg = ".";
    bool projectWide = false;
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
            // "--project P" and "--project=P" are both accepted, and when the option is given more
            // than once the last one wins. Options may sit anywhere among the words, before or
            // after the action.
            projectArg = args[++i];
        }
        else if (arg == "--project-wide")
        {
            projectWide = true;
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
    // Whatever FindProject cannot use ends the command with status 2 and its error, before any
    // settings file is read.
    const std::optional<ProjectPaths> project = FindProject(projectArg, "", error);
    if (!project)
    {
        std::fprintf(stderr, "parlo settings: %s\n", error.c_str());
        return 2;
    }
    PosixFileSystem files;
    EngineContext context;
    context.Paths = *project;
    context.FileSystem = &files;
    // installed lives until the function returns, so the project paths and the file system placed
    // in context stay in place for the page and for every read and save below.
    ScopedEngine installed(context);
    FparloSettingsPage page;

    // With no words the action is list. --project-wide is checked before the dispatch, so "list
    // --project-wide" ends with status 2 even though "list" alone is valid.
    const std::string action = words.empty() ? "list" : words[0];
    if (projectWide && action != "set")
    {
        return UsageError("--project-wide goes with 'set' only");
    }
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
        return Set(page, words[1], words[2],
                   projectWide ? EparloSettingScope::ProjectWide : EparloSettingScope::User);
    }
    // A known action with the wrong number of words, such as "get" alone or "set Host" without a
    // value, is a usage error. Any other first word is an unknown action.
    if (action == "list" || action == "get" || action == "set")
    {
        return UsageError("wrong number of arguments for '" + action + "'");
    }
    return UsageError("unknown action '" + action + "'");
}

} // namespace parlo::cli

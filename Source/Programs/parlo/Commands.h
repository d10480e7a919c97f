#pragma once

// The sub-commands of the parlo program. Each takes the arguments after its own name and returns
// the process exit status; each declares its options in a table that the one parser reads and its
// --help lists (HostCommandLine.h), and starts the engine it needs the one way (CommandEngine.h).

#include <string>
#include <vector>

namespace parlo::cli
{

using Args = std::vector<std::string>;

struct Command
{
    const char* name;
    const char* summary;
    int (*run)(const Args& args);
};

int RunTranslate(const Args& args);    // TranslateCommand.cpp
int RunMenus(const Args& args);        // MenusCommand.cpp
int RunSettings(const Args& args);     // SettingsCommand.cpp
int RunManifestKeys(const Args& args); // ManifestKeysCommand.cpp
int RunZip(const Args& args);          // ZipCommand.cpp
int RunCommandlet(const Args& args);   // CommandletCommand.cpp
int RunRestore(const Args& args);      // RestoreCommand.cpp
int RunReport(const Args& args);       // ReportCommand.cpp

} // namespace parlo::cli

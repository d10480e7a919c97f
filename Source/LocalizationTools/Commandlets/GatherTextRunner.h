#pragma once

// The built-in GatherText commandlet: takes the engine's command line
//   "<Project>.uproject" -run=GatherText -config="<script.ini>" [-unattended -nopause -EnableSCC
//   -DisableSCCSubmit]
// (switches without regard to case), reads the script's [GatherTextStep0], [GatherTextStep1], ...
// sections in order and runs each step's CommandletClass:
//   GatherTextFromSource, GenerateGatherManifest, GenerateGatherArchive,
//   GenerateTextLocalizationResource, GenerateTextLocalizationReport   built in;
//   GatherTextFromAssets, GatherTextFromMetaData   need the engine: a warning, and the texts they
//                                                  gathered before stay in the manifest;
//   anything else                                  fails the run.
// Files are read and written through the file-system port the caller gives, directly (there is no
// source control here): an output that would not change is not rewritten, and a read-only one (a file source
// control has not checked out) is left as it is and fails its step once the step's other outputs are written.
// The result is the process exit code: 0 when every step worked, 1 when a step failed, 2 for a bad command
// line or script.

#include "EngineLayer/Core/FileSystem.h"
#include "LocalizationTools/Data/LocJson.h"

#include <filesystem>
#include <string>
#include <vector>

namespace parlo::loc
{

struct CommandletCommandLine
{
    std::string projectFile; // empty when not given
    std::string run;         // the -run= value
    std::string config;      // the -config= value, quotes removed
    bool enableScc = false;
    bool disableSccSubmit = false;
    std::vector<std::string> warnings; // switches that were ignored, one line each
};

// Parses the arguments that follow the program's sub-command. Fails (InvalidArgument) on a missing
// -run or -config, a second project file, a switch written without its dash ("run=GatherText") or
// with two ("--config=x"); an unknown switch is ignored with a warning.
Result<CommandletCommandLine> ParseCommandletCommandLine(const std::vector<std::string>& args);

// The project folder for a run: the project file's folder; without one, the folder that holds
// Config/Localization/<script>; else the current folder.
std::filesystem::path ProjectDirFor(const CommandletCommandLine& commandLine,
                                    const std::filesystem::path& script);

// Runs the script's steps in order against the project folder, stopping at the first that fails.
// `timestamp` dates the word-count report row ("YYYY.MM.DD-HH.MM.SS").
int RunGatherTextScript(IFileSystem& fileSystem, const std::filesystem::path& script,
                        const std::filesystem::path& projectDir, const std::string& timestamp);

// Everything at once: parse, check the project and script exist, run. Returns the exit code and
// logs what went wrong.
int RunCommandletCommandLine(IFileSystem& fileSystem, const std::vector<std::string>& args);

} // namespace parlo::loc

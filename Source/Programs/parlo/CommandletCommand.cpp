// parlo commandlet: the built-in localization commandlets, on the engine's own command line, so
// that a process launcher can start this program instead of the editor when no engine is set up.

#include "EngineLayer/Headless/LogSinks.h"
#include "EngineLayer/Headless/DiskFiles/DiskFileSystem.h"
#include "LocalizationTools/Commandlets/GatherTextRunner.h"
#include "Programs/parlo/Commands.h"
#include "Programs/parlo/HostCommandLine.h"

#include <cstdio>
#include <memory>

namespace parlo::cli
{
namespace
{

constexpr const char* kUsage =
    "usage: parlo commandlet [\"<Project>.uproject\"] -run=GatherText -config=\"<script.ini>\"\n"
    "                        [-unattended] [-nopause] [-EnableSCC] [-DisableSCCSubmit]\n"
    "\n"
    "Runs a localization script the way the editor's GatherText commandlet does: the script's\n"
    "[GatherTextStep0], [GatherTextStep1], ... sections in order, each by its CommandletClass.\n"
    "Built in: GatherTextFromSource, GenerateGatherManifest, GenerateGatherArchive,\n"
    "GenerateTextLocalizationResource, GenerateTextLocalizationReport. GatherTextFromAssets and\n"
    "GatherTextFromMetaData need the engine: they are skipped with a warning and the texts they\n"
    "gathered before stay in the manifest.\n"
    "\n"
    "Paths in the script are relative to the project folder (%LOCPROJECTROOT%). Without a project\n"
    "file the project is the folder holding Config/Localization/<script>. Switches are matched\n"
    "without regard to case; files are written directly (no source control).\n"
    "\n"
    "Exit status: 0 every step worked; 1 a step failed; 2 wrong usage, or a missing project or script.\n";

} // namespace

int RunCommandlet(const Args& args)
{
    // The engine's switches go to the commandlets as they are; they check them (with the engine's
    // own rules: one dash, any case).
    const CommandLine commandLine = CommandLine::PassingOn("commandlet", kUsage, {"--help", "-h", "-help"});
    std::vector<std::string> switches;
    if (const std::optional<int> status = commandLine.ParseOrExit(args, switches))
    {
        return *status;
    }
    if (switches.empty())
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    LogSinkRegistration terminal(std::make_shared<StderrLogSink>(LogVerbosity::Display));
    DiskFileSystem disk;
    return loc::RunCommandletCommandLine(disk, switches);
}

} // namespace parlo::cli

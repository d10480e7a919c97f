// parlo commandlet: the built-in localization commandlets, on the engine's own command line, so
// that a process launcher can start this program instead of the editor when no engine is set up.

#include "EngineLayer/Headless/LogSinks.h"
#include "LocalizationTools/Commandlets/GatherTextRunner.h"
#include "Programs/parlo/Commands.h"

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
    for (const std::string& arg : args)
    {
        if (arg == "--help" || arg == "-h" || arg == "-help")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (args.empty())
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    LogSinkRegistration terminal(std::make_shared<StderrLogSink>(LogVerbosity::Display));
    return loc::RunCommandletCommandLine(args);
}

} // namespace parlo::cli

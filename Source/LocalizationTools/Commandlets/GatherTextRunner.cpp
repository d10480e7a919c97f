/*
 * Runs the built-in GatherText commandlet from the engine's command line. RunCommandletCommandLine
 * parses the arguments with ParseCommandletCommandLine, refuses any -run other than GatherText,
 * checks that the project file and script exist, finds the project folder with ProjectDirFor and
 * then calls RunGatherTextScript. RunGatherTextScript reads the script through the given file
 * system and walks [GatherTextStep0], [GatherTextStep1], ... up to the first missing number. It
 * sends each step's CommandletClass to RunStep and passes one GatherState from step to step, so
 * the manifest step sees what an earlier source gather found. The first step that fails ends the
 * run.
 */
#include "LocalizationTools/Commandlets/GatherTextRunner.h"
#include "EngineLayer/Core/Utf8Path.h"

#include "EngineLayer/Core/ConfigFile.h"
#include "LocalizationTools/Commandlets/CommandletStep.h"
#include "LocalizationTools/Commandlets/CompileTextStep.h"
#include "LocalizationTools/Commandlets/GatherDataSteps.h"
#include "LocalizationTools/Commandlets/ReportStep.h"
#include "LocalizationTools/Commandlets/SourceGatherStep.h"

namespace parlo::loc
{
namespace
{

// Exit codes of the two Run functions. kExitBadInput covers the command line, a missing project or
// script, and a script without steps or without a class. kExitStepFailed covers any step whose
// Status is not ok.
constexpr int kExitOk = 0;
constexpr int kExitStepFailed = 1;
constexpr int kExitBadInput = 2;

// Strips one pair of surrounding double quotes, as a shell may leave them around -config="C:/a
// b/x.ini". A value quoted at only one end stays as it is, and so does a lone quote character,
// because both ends need a quote and the size must be at least 2.
std::string Unquote(std::string value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// "-name=value" -> value when the switch is `name` (any case).
bool SwitchValue(const std::string& arg, std::string_view name, std::string& value)
{
    // Needs the dash, the name and an '=' right after the name. With name "run", "-run=GatherText"
    // has '=' at index 4 and "run" at indexes 1..3, compared without regard to case. "-runner=x"
    // fails because index 4 holds 'n'. An empty value ("-run=") passes here and is rejected later
    // by the empty checks in ParseCommandletCommandLine.
    if (arg.size() < name.size() + 2 || arg[0] != '-' || arg[name.size() + 1] != '=' ||
        !ConfigNamesEqual(std::string_view(arg).substr(1, name.size()), name))
    {
        return false;
    }
    value = Unquote(arg.substr(name.size() + 2));
    return true;
}

// Whether `arg` is one of the switches the commandlet reads ("-run=...", "-config=...", "-EnableSCC",
// "-DisableSCCSubmit") or one the engine's command line carries that changes nothing here.
bool NamesKnownSwitch(const std::string& arg)
{
    // The name is whatever comes before the first '=' or ':', or the whole argument when neither
    // occurs, because an npos length takes the rest of the string. So "-log=x.txt" and
    // "-ini:Game:..." match by "-log" and "-ini".
    const std::string_view name = std::string_view(arg).substr(0, arg.find_first_of("=:"));
    for (const std::string_view known : {"-run", "-config", "-EnableSCC", "-DisableSCCSubmit", "-unattended",
                                         "-nopause", "-log", "-stdout", "-FullStdOutLogOutput", "-NoShaderCompile",
                                         "-nullrhi", "-Multiprocess", "-NoLogTimes", "-UTF8Output", "-abslog",
                                         "-LogCmds", "-ini", "-SCCProvider", "-AllowStdOutLogVerbosity"})
    {
        if (ConfigNamesEqual(name, known))
        {
            return true;
        }
    }
    return false;
}

// Commandlet class names are engine names, which compare without regard to case.
bool Is(const std::string& commandletClass, std::string_view name)
{
    return ConfigNamesEqual(commandletClass, name);
}

Status RunStep(const std::string& commandletClass, const CommandletStep& step, GatherState& state,
               const std::string& timestamp)
{
    // Each branch returns its step's Status. `state` is what links the steps:
    // GenerateGatherManifest and the report step only see gathered texts when an earlier
    // GatherTextFromSource of the same script has filled it.
    if (Is(commandletClass, "GatherTextFromSource"))
    {
        return RunGatherTextFromSource(step, state);
    }
    if (Is(commandletClass, "GatherTextFromAssets") || Is(commandletClass, "GatherTextFromMetaData"))
    {
        // Returns an ok Status so the run goes on. The manifest step then keeps the existing
        // entries these steps would have gathered.
        LogF(LogGatherText, LogVerbosity::Warning,
             "%s needs the engine and was skipped; the texts it gathered before are kept in the manifest. "
             "Pass --engine <Unreal Engine folder> (or set UE_ENGINE_DIR) to gather them.",
             commandletClass.c_str());
        return {};
    }
    if (Is(commandletClass, "GenerateGatherManifest"))
    {
        return RunGenerateGatherManifest(step, state);
    }
    if (Is(commandletClass, "GenerateGatherArchive"))
    {
        return RunGenerateGatherArchive(step);
    }
    if (Is(commandletClass, "GenerateTextLocalizationResource"))
    {
        return RunGenerateTextLocalizationResource(step);
    }
    if (Is(commandletClass, "GenerateTextLocalizationReport"))
    {
        return RunGenerateTextLocalizationReport(step, state, timestamp);
    }
    // An unknown class fails its step, so the run exits with kExitStepFailed and not
    // kExitBadInput.
    return Status::InvalidArgument("the commandlet " + commandletClass +
                                   " is not built in; it needs the engine");
}

} // namespace

// Each argument is checked in turn, and the first bad one ends parsing with an error. The two-dash
// check comes before SwitchValue on purpose. "--config=x" would fail SwitchValue and not be a
// known switch, so it would otherwise fall through to a mere "unknown switch" warning.
Result<CommandletCommandLine> ParseCommandletCommandLine(const std::vector<std::string>& args)
{
    CommandletCommandLine out;
    for (const std::string& arg : args)
    {
        std::string value;
        if (arg.empty())
        {
            continue;
        }
        // A bare argument is taken as the project file, so it is first tested as a switch that
        // lost its dash. A quoted one loses its quotes: "\"P.uproject\"" becomes P.uproject.
        if (arg[0] != '-')
        {
            // "run=GatherText" is a switch that lost its dash, not a project file named so.
            if (NamesKnownSwitch("-" + arg))
            {
                return Status::InvalidArgument("'" + arg + "' is a switch without its dash: write -" + arg);
            }
            if (!out.projectFile.empty())
            {
                return Status::InvalidArgument("more than one project file: " + out.projectFile + ", " + arg);
            }
            out.projectFile = Unquote(arg);
        }
        else if (arg.size() > 2 && arg[1] == '-' && NamesKnownSwitch(arg.substr(1)))
        {
            return Status::InvalidArgument(
                "'" + arg + "' has two dashes; the commandlet's switches take one: " + arg.substr(1));
        }
        else if (SwitchValue(arg, "run", value))
        {
            out.run = value;
        }
        else if (SwitchValue(arg, "config", value))
        {
            out.config = value;
        }
        else if (ConfigNamesEqual(arg, "-EnableSCC"))
        {
            out.enableScc = true;
        }
        else if (ConfigNamesEqual(arg, "-DisableSCCSubmit"))
        {
            out.disableSccSubmit = true;
        }
        else if (!NamesKnownSwitch(arg))
        {
            out.warnings.push_back("unknown switch " + arg + " is ignored");
        }
    }
    // An empty value such as "-run=" also counts as missing, because SwitchValue stored an empty
    // string.
    if (out.run.empty())
    {
        return Status::InvalidArgument("missing -run=GatherText");
    }
    if (out.config.empty())
    {
        return Status::InvalidArgument("missing -config=\"<script.ini>\"");
    }
    return out;
}

// A given project file wins. It is made absolute against the current folder and normalised, so
// ".." parts collapse before parent_path is taken. Without one, the script's folder counts only
// when it is Localization inside Config, names compared without regard to case. For example,
// /p/Config/Localization/Compile.ini gives /p.
std::filesystem::path ProjectDirFor(const CommandletCommandLine& commandLine,
                                    const std::filesystem::path& script)
{
    if (!commandLine.projectFile.empty())
    {
        return std::filesystem::absolute(Utf8Path(commandLine.projectFile)).lexically_normal().parent_path();
    }
    const std::filesystem::path folder = std::filesystem::absolute(script).lexically_normal().parent_path();
    // A relative script path is made absolute against the current folder, not the project, before
    // these names are checked.
    if (ConfigNamesEqual(Utf8PathText(folder.filename()), "Localization") &&
        ConfigNamesEqual(Utf8PathText(folder.parent_path().filename()), "Config"))
    {
        return folder.parent_path().parent_path();
    }
    return std::filesystem::current_path();
}

int RunGatherTextScript(IFileSystem& fileSystem, const std::filesystem::path& script,
                        const std::filesystem::path& projectDir, const std::string& timestamp)
{
    // The script is read through `fileSystem` like every other file, so a recording or failing
    // file system also sees this read.
    const Result<std::vector<uint8_t>> scriptBytes = ReadLocFileBytes(fileSystem, Utf8PathText(script));
    if (!scriptBytes)
    {
        LogLine(LogGatherText, LogVerbosity::Error, scriptBytes.status().message());
        return kExitBadInput;
    }
    const ConfigFile config = ConfigFile::FromBytes(*scriptBytes);
    // A script without step 0 is bad input (exit 2), not a run of zero steps.
    if (!config.HasSection("GatherTextStep0"))
    {
        LogF(LogGatherText, LogVerbosity::Error, "%s has no [GatherTextStep0] section.",
             Utf8PathText(script).c_str());
        return kExitBadInput;
    }
    GatherState state;
    // Steps are numbered from 0 without gaps. The loop stops at the first missing number, so steps
    // after a gap in the numbering are not run.
    for (int n = 0;; ++n)
    {
        const std::string section = "GatherTextStep" + std::to_string(n);
        if (!config.HasSection(section))
        {
            break;
        }
        // A missing or empty CommandletClass is bad input (exit 2), even when earlier steps have
        // already run and written their files.
        const std::string commandletClass = config.GetString(section, "CommandletClass").value_or("");
        if (commandletClass.empty())
        {
            LogF(LogGatherText, LogVerbosity::Error, "[%s] has no CommandletClass.", section.c_str());
            return kExitBadInput;
        }
        LogF(LogGatherText, LogVerbosity::Display, "Executing %s: %s", section.c_str(),
             commandletClass.c_str());
        // Each step gets a new CommandletStep over the same config, its own section, the project
        // folder and the file system. Only `state` and `timestamp` carry across steps.
        const Status status = RunStep(
            commandletClass, CommandletStep(config, section, projectDir, fileSystem), state, timestamp);
        if (!status.ok())
        {
            LogF(LogGatherText, LogVerbosity::Error, "%s (%s) failed: %s", section.c_str(),
                 commandletClass.c_str(), status.message().c_str());
            return kExitStepFailed;
        }
    }
    return kExitOk;
}

int RunCommandletCommandLine(IFileSystem& fileSystem, const std::vector<std::string>& args)
{
    const Result<CommandletCommandLine> parsed = ParseCommandletCommandLine(args);
    if (!parsed)
    {
        LogLine(LogGatherText, LogVerbosity::Error, parsed.status().message());
        return kExitBadInput;
    }
    const CommandletCommandLine& commandLine = *parsed;
    for (const std::string& warning : commandLine.warnings)
    {
        LogLine(LogGatherText, LogVerbosity::Warning, warning);
    }
    // Both names are accepted, without regard to case. Anything else is bad input before any file
    // is looked at.
    if (!ConfigNamesEqual(commandLine.run, "GatherText") &&
        !ConfigNamesEqual(commandLine.run, "GatherTextCommandlet"))
    {
        LogF(LogGatherText, LogVerbosity::Error, "unknown commandlet '%s': only GatherText is built in.",
             commandLine.run.c_str());
        return kExitBadInput;
    }
    // The project file is checked through the given file system. A missing one stops the run
    // before the script is even resolved.
    if (!commandLine.projectFile.empty() && !fileSystem.FileExists(commandLine.projectFile))
    {
        LogF(LogGatherText, LogVerbosity::Error, "project file not found: %s",
             commandLine.projectFile.c_str());
        return kExitBadInput;
    }
    // ProjectDirFor is given the script path before it is resolved. That matters only when there
    // is no project file, and then the path is read against the current folder.
    std::filesystem::path script = Utf8Path(commandLine.config);
    const std::filesystem::path projectDir = ProjectDirFor(commandLine, script);
    // A relative script path is first tried as given, against the current folder. Only when Stat
    // works and reports no such file is it taken relative to the project, so
    // -config=Config/Localization/Game_Gather.ini finds
    // <project>/Config/Localization/Game_Gather.ini. If Stat itself fails, the path stays as given
    // and the check below decides.
    if (script.is_relative())
    {
        const Result<FileInfo> given = fileSystem.Stat(Utf8PathText(script));
        if (given && !given->Exists())
        {
            script = projectDir / script; // a script path relative to the project
        }
    }
    if (!fileSystem.FileExists(Utf8PathText(script)))
    {
        LogF(LogGatherText, LogVerbosity::Error, "script not found: %s", commandLine.config.c_str());
        return kExitBadInput;
    }
    // -EnableSCC only produces this note. The run writes the same way with or without it.
    if (commandLine.enableScc)
    {
        LogLine(LogGatherText, LogVerbosity::Display,
                "Source control is not used by the built-in commandlets; files are written directly.");
    }
    // The timestamp is taken once per run, so every report row this run writes carries the same
    // time.
    return RunGatherTextScript(fileSystem, script, projectDir, ReportTimestampNow());
}

} // namespace parlo::loc

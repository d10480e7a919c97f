// Every command of the built parlo reads its command line by the one parser and starts by the one
// start-up: the same help, the same usage errors with the same exit status, and --project in both
// of its forms reaching the start-up, which says the same thing for every command.

#include "EngineLayer/Testing/TempDir.h"
#include "Programs/parlo/Testing/ProgramRuns.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

using parlo::testing::RunParlo;
using parlo::testing::RunResult;
using parlo::testing::TempDir;

// One parlo sub-command and the options it accepts: whether it takes --project and whether it
// takes --verbose.
struct CommandCase
{
    const char* Name;
    bool bTakesProject;
    bool bTakesVerbose;
};

// zip is the only command without --project; only translate and restore accept --verbose.
const CommandCase kCommands[] = {
    {"translate", true, true},      {"menus", true, false},  {"settings", true, false},
    {"manifest-keys", true, false}, {"restore", true, true}, {"report", true, false},
    {"zip", false, false},
};

TEST(CommandLines, EveryCommandReadsItsCommandLineTheSameWay)
{
    TempDir dir;
    const std::string output = dir.File("output.txt");
    const std::string missing = dir.File("no-project-here");
    for (const CommandCase& c : kCommands)
    {
        SCOPED_TRACE(c.Name);
        const std::string prefix = std::string("parlo ") + c.Name + ": ";
        const std::string usage = std::string("usage: parlo ") + c.Name;

        const RunResult help = RunParlo({c.Name, "--help"}, output);
        EXPECT_EQ(help.ExitStatus, 0);
        // rfind with position 0 only matches at the start, so this checks that the help begins
        // with the usage line.
        EXPECT_EQ(help.Output.rfind(usage, 0), 0u) << help.Output;
        std::istringstream lines(help.Output);
        for (std::string line; std::getline(lines, line);)
        {
            // No help line may be wider than 100 characters.
            EXPECT_LE(line.size(), 100u) << line;
        }
        // A help switch is honored even when an unknown option comes before it.
        EXPECT_EQ(RunParlo({c.Name, "--frobnicate", "-h"}, output).Output, help.Output) << "help wins";

        const RunResult unknown = RunParlo({c.Name, "--frobnicate"}, output);
        EXPECT_EQ(unknown.ExitStatus, 2);
        // An unknown option prints the error, a blank line, then the full help, with exit status
        // 2.
        EXPECT_EQ(unknown.Output, prefix + "unknown option '--frobnicate'\n\n" + help.Output);

        if (c.bTakesVerbose)
        {
            const RunResult flag = RunParlo({c.Name, "--verbose=yes"}, output);
            EXPECT_EQ(flag.ExitStatus, 2);
            // --verbose is a plain flag, so giving it a value is a usage error.
            EXPECT_EQ(flag.Output.rfind(prefix + "--verbose takes no value\n", 0), 0u) << flag.Output;
        }
        if (!c.bTakesProject)
        {
            // Commands without --project skip the project checks that follow.
            continue;
        }
        const RunResult noValue = RunParlo({c.Name, "--project"}, output);
        EXPECT_EQ(noValue.ExitStatus, 2);
        EXPECT_EQ(noValue.Output.rfind(prefix + "--project needs a value\n\n" + usage, 0), 0u)
            << noValue.Output;
        // Both spellings, "--project X" and "--project=X", must reach the start-up and give the
        // same message for a path that does not exist.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{c.Name, "--project", missing}, {c.Name, "--project=" + missing}})
        {
            const RunResult notThere = RunParlo(args, output);
            EXPECT_EQ(notThere.ExitStatus, 2);
            EXPECT_EQ(notThere.Output, prefix + "no such file or folder: " + missing + "\n");
        }
    }
}

} // namespace

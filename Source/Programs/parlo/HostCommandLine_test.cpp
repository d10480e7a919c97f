// The option parser of the host's commands: one row per way a command line can be written, with
// what the parser makes of it; the shared options (--project, --yes/--no, --verbose) as every
// command gets them; the commandlet's engine switches passed on untouched; and the help made from
// the table.

#include "Programs/parlo/HostCommandLine.h"
#include "Programs/parlo/HostOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

using parlo::MessageAnswer;
using namespace parlo::cli;

// A command's values, filled by the parser, and written out as one line to compare.
struct Filled
{
    // The shared options fill this through the rows that ProjectOption, AnswerOption and
    // VerboseOption return.
    HostOptions Host;
    std::optional<std::string> Url;
    std::optional<std::string> File;
    std::optional<std::string> Folder;
    std::vector<std::string> Targets;
    // It starts at 300 so Described can tell when the timeout row stored a value.
    long Seconds = 300;

    // Parts are written in a fixed order (help, project, answer, verbose, url, file, folder,
    // targets, seconds, operands, error), so an expected line does not depend on the order of the
    // arguments. Values still at their defaults, such as a project of ".", are left out.
    std::string Described(const ParsedArguments& parsed) const
    {
        std::string line;
        // Joins the parts with single spaces and adds no leading space.
        const auto add = [&line](const std::string& part) { line += (line.empty() ? "" : " ") + part; };
        if (parsed.bHelp)
        {
            add("help");
        }
        if (Host.Project != ".")
        {
            add("project=" + Host.Project);
        }
        if (Host.bAnswerGiven)
        {
            add(Host.StandingAnswer == MessageAnswer::Yes ? "yes" : "no");
        }
        if (Host.bVerbose)
        {
            add("verbose");
        }
        if (Url)
        {
            add("url=" + *Url);
        }
        if (File)
        {
            add("file=" + *File);
        }
        if (Folder)
        {
            add("folder=" + *Folder);
        }
        for (const std::string& target : Targets)
        {
            add("target=" + target);
        }
        if (Seconds != 300)
        {
            add("seconds=" + std::to_string(Seconds));
        }
        for (const std::string& operand : parsed.Operands)
        {
            add("operand=[" + operand + "]");
        }
        if (!parsed.Error.empty())
        {
            add("error: " + parsed.Error);
        }
        return line;
    }
};

// Builds a fresh table bound to `values`, with one row of each kind: the shared options, a plain
// value, a NotEmpty value, a short-only option, a collecting option, and a hand-written row with
// its own check. bOperands adds an operand row, which is what lets the table take operands.
CommandLine TableFor(Filled& values, bool bOperands)
{
    std::vector<CommandOption> rows = {
        ProjectOption(values.Host),
        AnswerOption(values.Host, "answers"),
        VerboseOption(values.Host),
        Value({"--url"}, "URL", "where to", values.Url),
        NotEmpty(Value({"--file"}, "ZIP", "an archive", values.File)),
        Value({"-d"}, "DIR", "a folder", values.Folder),
        Values({"--target"}, "T", "a target, again and again", values.Targets),
        {{"--timeout"},
         "S",
         "seconds",
         [&values](const std::string&, const std::string& value)
         {
             // Only "5" and "60" pass; any other value returns the error and leaves Seconds at
             // 300, so "--timeout 7" yields just the error.
             if (value != "5" && value != "60")
             {
                 return std::string("--timeout needs 5 or 60");
             }
             // Here stol only ever sees "5" or "60", so it cannot throw.
             values.Seconds = std::stol(value);
             return std::string();
         }},
    };
    if (bOperands)
    {
        rows.push_back(Operand("RUN", "the run"));
    }
    // The opening and closing end with "\n", as the constructor expects.
    return CommandLine("test", "usage: parlo test\n", rows, "Exit status: 0.\n");
}

struct ParseCase
{
    const char* Name;
    Args Arguments;
    // For example "verbose error: --url needs a value" is what remains when a flag parsed before
    // the failing option.
    std::string Expected;  // as Filled::Described writes it, the error last
    // With false, the table has no operand row, so any operand is an "unexpected argument".
    bool bOperands = true; // whether the table takes operands
};

TEST(HostCommandLineTest, ReadsEachWayOfWritingACommandLine)
{
    // Cases such as "--yes and --no" show that values parsed before an error are kept ("yes") and
    // that only the first error is reported.
    const ParseCase cases[] = {
        {"nothing", {}, ""},
        {"a value as the next argument", {"--project", "Game"}, "project=Game"},
        {"a value after =", {"--project=Game"}, "project=Game"},
        {"a value with = in it", {"--url=http://h/?a=b"}, "url=http://h/?a=b"},
        {"an empty value after =", {"--url="}, "url="},
        {"a value is taken as it is, dash and all", {"--project", "--verbose"}, "project=--verbose"},
        {"a short option's value", {"-d", "out"}, "folder=out"},
        {"a short option takes no =", {"-d=out"}, "error: unknown option '-d=out'"},
        {"a flag and its short name", {"-v"}, "verbose"},
        {"an unknown option", {"--frobnicate"}, "error: unknown option '--frobnicate'"},
        {"an unknown option with a value", {"--frobnicate=1"}, "error: unknown option '--frobnicate=1'"},
        {"a missing value", {"--target"}, "error: --target needs a value"},
        {"a missing value after another option", {"-v", "--url"}, "verbose error: --url needs a value"},
        {"an empty value where one is needed", {"--file", ""}, "error: --file needs a value"},
        {"an empty value after = where one is needed", {"--file="}, "error: --file needs a value"},
        {"a flag given a value", {"--verbose=yes"}, "error: --verbose takes no value"},
        {"a row's own check", {"--timeout", "7"}, "error: --timeout needs 5 or 60"},
        {"a row's own check passed", {"--timeout=60"}, "seconds=60"},
        {"a repeated option replaces its value", {"--url", "a", "--url", "b"}, "url=b"},
        {"a collecting option keeps every value", {"--target", "A", "--target=B"}, "target=A target=B"},
        {"--yes given twice", {"--yes", "--yes"}, "yes"},
        {"--yes and --no", {"--yes", "--no"}, "yes error: --yes and --no exclude each other"},
        {"the first error is the one told",
         {"--frobnicate", "--url"},
         "error: unknown option '--frobnicate'"},
        {"operands among the options", {"12", "-v", "13"}, "verbose operand=[12] operand=[13]"},
        {"'-' and '' are operands", {"-", ""}, "operand=[-] operand=[]"},
        {"-- ends the options", {"--", "--verbose", "-h"}, "operand=[--verbose] operand=[-h]"},
        {"--help", {"--help"}, "help"},
        {"-h among other options", {"-v", "-h"}, "help verbose"},
        {"help wins over a usage error", {"--frobnicate", "--help", "--url"}, "help"},
        {"a value that reads --help is a value", {"--url", "--help"}, "url=--help"},
        {"an operand where none is taken", {"extra"}, "error: unexpected argument 'extra'", false},
        {"an operand after -- where none is taken", {"--", "x"}, "error: unexpected argument 'x'", false},
    };
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Each case gets fresh values and a fresh table, so nothing stored in one case carries
        // into the next.
        Filled values;
        const ParsedArguments parsed = TableFor(values, c.bOperands).Parse(c.Arguments);
        EXPECT_EQ(values.Described(parsed), c.Expected);
    }
}

TEST(HostCommandLineTest, PassesTheCommandletsSwitchesOnAsTheyAre)
{
    // "-help" is added as a help name, which shows that the help names are whatever PassingOn is
    // given.
    const CommandLine commandLine =
        CommandLine::PassingOn("commandlet", "usage\n", {"--help", "-h", "-help"});
    // "-run=GatherText" and "--config=x.ini" would be unknown options in an ordinary table; here
    // they, and even "--", come back unchanged as operands.
    const Args switches = {"Game.uproject", "-run=GatherText", "--config=x.ini", "run=y", "--",
                           "-Unattended"};
    const ParsedArguments parsed = commandLine.Parse(switches);
    EXPECT_FALSE(parsed.bHelp);
    EXPECT_EQ(parsed.Error, "");
    EXPECT_EQ(parsed.Operands, switches);

    for (const char* help : {"--help", "-h", "-help"})
    {
        SCOPED_TRACE(help);
        // The help name comes after a switch, showing it is recognised anywhere in the arguments.
        EXPECT_TRUE(commandLine.Parse({"-run=GatherText", help}).bHelp);
    }
    // With no rows and no closing text, the help is just the opening text.
    EXPECT_EQ(commandLine.Help(), "usage\n");
}

TEST(HostCommandLineTest, TheHelpListsTheTableBetweenTheCommandsOwnTexts)
{
    Filled values;
    const std::string longHelp =
        "a help text long enough to need three lines at the help's width of a hundred characters, so that "
        "it shows how the lines after the first one are indented under the first one's text and never "
        "reach past the width";
    // The left columns "--project P", "--yes, --no" and "--long-flag" are all 11 wide, so the
    // indent is 2 + 11 + 2 = 15.
    const CommandLine commandLine("test", "usage: parlo test [--project P]\n",
                                  {Operand("RUN", "the run\nsecond line"), ProjectOption(values.Host),
                                   AnswerOption(values.Host, "answers"),
                                   Flag({"--long-flag"}, longHelp, values.Host.bVerbose)},
                                  "Exit status: 0.\n");
    const std::string help = commandLine.Help();
    // "RUN" is padded to 11, so "the run" starts at column 15, and its "\n" puts "second line" at
    // the same column.
    EXPECT_EQ(help.substr(0, help.find("  --long-flag")),
              "usage: parlo test [--project P]\n"
              "\n"
              "  RUN          the run\n"
              "               second line\n"
              "  --project P  the project: a .uproject file or the folder holding one (default: .)\n"
              "  --yes, --no  answers\n");
    // A blank line comes before the closing text.
    EXPECT_EQ(help.substr(help.size() - std::string("\nExit status: 0.\n").size()), "\nExit status: 0.\n");

    // The long text: three lines, each within the width, the later ones under the first one's text.
    size_t start = help.find("  --long-flag");
    std::vector<std::string> lines;
    while (lines.size() < 3)
    {
        const size_t end = help.find('\n', start);
        lines.push_back(help.substr(start, end - start));
        start = end + 1;
    }
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_LE(lines[i].size(), 100u) << lines[i];
        // The first line begins with its left column at column 2; the wrapped lines begin at the
        // indent of 15.
        EXPECT_EQ(lines[i].find_first_not_of(' '), i == 0 ? 2u : 15u) << lines[i];
        if (i + 1 < lines.size())
        {
            // Full: the next line's first word would not have fitted.
            const std::string next = lines[i + 1].substr(15, lines[i + 1].find(' ', 15) - 15);
            // Adding a space and that word would pass 100, showing that a line is broken only when
            // it has to be.
            EXPECT_GT(lines[i].size() + 1 + next.size(), 100u) << lines[i];
        }
        // Every line has exactly 15 columns before its text, so joining the texts with single
        // spaces must give back longHelp: no word is lost or split.
        joined += (joined.empty() ? "" : " ") + lines[i].substr(15);
    }
    EXPECT_EQ(joined, longHelp);
    // After the three lines come only the blank line and the closing text, so the wrapping made no
    // fourth line.
    EXPECT_EQ(help.substr(start), "\nExit status: 0.\n");
}

} // namespace

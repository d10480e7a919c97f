#pragma once

// The one option parser of the host's commands. Each command declares its command line as a small
// table: per option its names, the name of its value (none for a flag), its help text and where the
// value goes; rows that only describe operands sit in the same table. The parser reads the
// arguments by the table, and the command's --help prints the table's rows between the command's
// own opening text and its closing text.
//
// The rules, the same for every command:
// - An argument that starts with '-' and is more than "-" is an option; "-" and "" are operands.
//   "--" ends the options: every argument after it is an operand, even one that starts with '-'.
// - A value is the next argument, taken as it is (also when it starts with '-'); an option with a
//   long name also takes it after '=' in the same argument: --project=Game or --project Game.
// - An option given again replaces its value, unless its row collects every value.
// - --help or -h among the options asks for the help, and the help wins over any usage error.
// - The usage errors read "unknown option '--x'", "--x needs a value", "--x takes no value" and
//   "unexpected argument 'x'" (for a command without operands); a row's own check adds its message.

#include "Programs/parlo/Commands.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace parlo::cli
{

// Takes the value of an option (a flag gets ""), given under `name` (one of the row's names).
// Returns "" when it is taken, else the usage error to print.
using OptionAction = std::function<std::string(const std::string& name, const std::string& value)>;

// One row of a command's table.
struct CommandOption
{
    std::vector<std::string> Names;    // "--verbose", "-v"; the help shows them all. An operand row: its text
    std::string ValueName;             // "P", "DIR"; empty for a flag and an operand row
    std::string Help;                  // wrapped to the help's width; "\n" starts a new line
    OptionAction Take;                 // null for an operand row
    bool bEmptyValueIsMissing = false; // an empty value is refused with "--x needs a value"
};

// A flag that sets `target`.
CommandOption Flag(std::vector<std::string> names, std::string help, bool& target);
// An option whose value goes into `target` (the last one given wins).
CommandOption Value(std::vector<std::string> names, std::string valueName, std::string help,
                    std::string& target);
CommandOption Value(std::vector<std::string> names, std::string valueName, std::string help,
                    std::optional<std::string>& target);
// An option that may be given more than once; each value is added to `target`.
CommandOption Values(std::vector<std::string> names, std::string valueName, std::string help,
                     std::vector<std::string>& target);
// `row`, refusing an empty value as missing.
CommandOption NotEmpty(CommandOption row);
// A row that describes operands ("RUN", "get KEY"). A table with one takes operands.
CommandOption Operand(std::string text, std::string help);

// What the parser made of the arguments.
struct ParsedArguments
{
    bool bHelp = false;                // --help (or -h) was given: print the help, nothing else
    std::string Error;                 // the first usage error; empty when there is none (or help)
    std::vector<std::string> Operands; // in the order given
};

class CommandLine
{
public:
    // `command` names the command in messages ("parlo <command>: ..."). `opening` is the help's
    // text before the table (usage lines, what the command does), `closing` the text after it
    // (notes, exit statuses); each ends with a line break.
    CommandLine(std::string command, std::string opening, std::vector<CommandOption> rows,
                std::string closing);

    // The command's arguments are not options of its own but passed on as they are (the engine's
    // switches of 'parlo commandlet'): each is an operand, and only an argument that is one of
    // `helpNames` anywhere asks for the help.
    static CommandLine PassingOn(std::string command, std::string help, std::vector<std::string> helpNames);

    // Reads `args` by the table; every value goes where its row says. Prints nothing.
    ParsedArguments Parse(const Args& args) const;

    // Parses and settles what ends the command here: prints the help on standard output (status 0)
    // or the usage error with the help on standard error (status 2) and returns that status. Returns
    // nothing when the command goes on, with the operands in `operands`.
    std::optional<int> ParseOrExit(const Args& args, std::vector<std::string>& operands) const;
    // The same for a command without operands.
    std::optional<int> ParseOrExit(const Args& args) const;

    // The help: the opening text, the table, the closing text.
    std::string Help() const;
    // Prints "parlo <command>: <message>" and the help on standard error; returns 2, the status of
    // wrong usage.
    int UsageError(const std::string& message) const;

private:
    const CommandOption* Find(const std::string& name) const;
    bool TakesOperands() const;
    bool IsHelp(const std::string& arg) const;

    std::string command_;
    std::string opening_;
    std::vector<CommandOption> rows_;
    std::string closing_;
    std::vector<std::string> helpNames_ = {"--help", "-h"};
    bool bPassingOn_ = false;
};

} // namespace parlo::cli

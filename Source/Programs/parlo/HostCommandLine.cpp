/*
 * Turns a command's table of CommandOption rows into both an argument parser and its help text.
 * The builder functions wrap a caller's variable in a row whose Take stores the value and reports
 * no error. Operand rows have no Take and only mark that the command accepts operands. Parse walks
 * the arguments once, looks each option up with Find, takes its value from '=' or from the next
 * argument, and keeps only the first error. ParseOrExit turns that result into printed help or a
 * usage error with an exit status, and Help lays the rows out in two columns, wrapping each row's
 * text with Wrapped.
 */
#include "Programs/parlo/HostCommandLine.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace parlo::cli
{
namespace
{

// The help's lines are at most this wide.
constexpr size_t kHelpWidth = 100;

// "-" and "" fail the size test and so count as operands; "--" passes here, and Parse checks for
// it separately.
bool IsOption(const std::string& arg)
{
    return arg.size() > 1 && arg[0] == '-';
}

// `text` broken into lines of at most `width` characters at spaces (a longer word stands alone);
// each "\n" in it starts a new line.
std::vector<std::string> Wrapped(const std::string& text, size_t width)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Using <= lets an empty text, or one ending in "\n", still give a last empty line: "a\n"
    // yields "a" and then "".
    while (start <= text.size())
    {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string line;
        size_t word = start;
        while (word < end)
        {
            // Capping at `end` keeps a word from running across the line break.
            const size_t wordEnd = std::min(text.find(' ', word), end);
            const std::string next = text.substr(word, wordEnd - word);
            // A word goes to a fresh line only when the current one already holds something, so a
            // word wider than `width` stands alone on its own line.
            if (!line.empty() && line.size() + 1 + next.size() > width)
            {
                lines.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + next;
            // This steps past the space or the line break; once wordEnd reaches `end`, the inner
            // loop stops.
            word = wordEnd + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The left column of a row: "--yes, --no", "--project P", "get KEY".
std::string LeftColumn(const CommandOption& row)
{
    std::string left;
    for (const std::string& name : row.Names)
    {
        left += (left.empty() ? "" : ", ") + name;
    }
    // Operand rows and flags have no ValueName, so only their names show ("RUN"); a valued row
    // gives, for example, "--project P".
    return row.ValueName.empty() ? left : left + " " + row.ValueName;
}

// A row whose value `store` takes, and which has nothing to refuse.
CommandOption Storing(std::vector<std::string> names, std::string valueName, std::string help,
                      std::function<void(const std::string&)> store)
{
    // The lambda ignores the name the option was given under and always returns "", so a stored
    // value can never fail. It keeps `store`, and so the caller's target, by reference until Parse
    // runs.
    return {std::move(names), std::move(valueName), std::move(help),
            [store = std::move(store)](const std::string&, const std::string& value)
            {
                store(value);
                return std::string();
            }};
}

} // namespace

CommandOption Flag(std::vector<std::string> names, std::string help, bool& target)
{
    // The target is captured by reference, so the bool must still exist when Parse runs; a flag
    // only ever sets it to true.
    return Storing(std::move(names), "", std::move(help), [&target](const std::string&) { target = true; });
}

CommandOption Value(std::vector<std::string> names, std::string valueName, std::string help,
                    std::string& target)
{
    // Each occurrence overwrites the target, so the last value given wins.
    return Storing(std::move(names), std::move(valueName), std::move(help),
                   [&target](const std::string& value) { target = value; });
}

CommandOption Value(std::vector<std::string> names, std::string valueName, std::string help,
                    std::optional<std::string>& target)
{
    return Storing(std::move(names), std::move(valueName), std::move(help),
                   [&target](const std::string& value) { target = value; });
}

CommandOption Values(std::vector<std::string> names, std::string valueName, std::string help,
                     std::vector<std::string>& target)
{
    // Appending keeps every occurrence, in the order given.
    return Storing(std::move(names), std::move(valueName), std::move(help),
                   [&target](const std::string& value) { target.push_back(value); });
}

CommandOption NotEmpty(CommandOption row)
{
    // Parse checks this only for rows that have a ValueName, so on a flag it changes nothing.
    row.bEmptyValueIsMissing = true;
    return row;
}

CommandOption Operand(std::string text, std::string help)
{
    // With a null Take, Find never matches this row, so its text is never read as an option;
    // TakesOperands counts it instead.
    return {{std::move(text)}, "", std::move(help), nullptr};
}

CommandLine::CommandLine(std::string command, std::string opening, std::vector<CommandOption> rows,
                         std::string closing)
    : command_(std::move(command)), opening_(std::move(opening)), rows_(std::move(rows)),
      closing_(std::move(closing))
{
}

CommandLine CommandLine::PassingOn(std::string command, std::string help, std::vector<std::string> helpNames)
{
    CommandLine commandLine(std::move(command), std::move(help), {}, "");
    commandLine.helpNames_ = std::move(helpNames);
    // Parse starts with options already ended, so every argument becomes an operand unless it is
    // one of helpNames.
    commandLine.bPassingOn_ = true;
    return commandLine;
}

const CommandOption* CommandLine::Find(const std::string& name) const
{
    for (const CommandOption& row : rows_)
    {
        // Rows without Take are skipped, so an operand text such as "RUN" given as an argument
        // stays an operand.
        if (row.Take && std::find(row.Names.begin(), row.Names.end(), name) != row.Names.end())
        {
            return &row;
        }
    }
    return nullptr;
}

bool CommandLine::TakesOperands() const
{
    return bPassingOn_ ||
           std::any_of(rows_.begin(), rows_.end(), [](const CommandOption& row) { return !row.Take; });
}

bool CommandLine::IsHelp(const std::string& arg) const
{
    return std::find(helpNames_.begin(), helpNames_.end(), arg) != helpNames_.end();
}

ParsedArguments CommandLine::Parse(const Args& args) const
{
    ParsedArguments parsed;
    // Only the first error is kept, but parsing goes on, so a later help name still counts and
    // later values are still stored.
    const auto fail = [&parsed](const std::string& error)
    {
        if (parsed.Error.empty())
        {
            parsed.Error = error;
        }
    };
    bool bOptionsEnded = bPassingOn_;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // A help name counts only before "--", except in passing-on mode, where bOptionsEnded
        // starts true and help is still recognised anywhere.
        if (IsHelp(arg) && (bPassingOn_ || !bOptionsEnded))
        {
            parsed.bHelp = true;
            continue;
        }
        // In passing-on mode this branch also takes "--" itself, which is why it appears among the
        // operands.
        if (bOptionsEnded || !IsOption(arg))
        {
            if (TakesOperands())
            {
                parsed.Operands.push_back(arg);
            }
            else
            {
                fail("unexpected argument '" + arg + "'");
            }
            continue;
        }
        if (arg == "--")
        {
            bOptionsEnded = true;
            continue;
        }
        // --name=value: only long names take their value in the same argument.
        const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        // With `equals` at npos the whole argument is the name, so "-d=out" is looked up whole and
        // reported as unknown.
        const std::string name = arg.substr(0, equals);
        const CommandOption* row = Find(name);
        if (row == nullptr)
        {
            fail("unknown option '" + arg + "'");
            continue;
        }
        std::string value;
        if (row->ValueName.empty())
        {
            if (equals != std::string::npos)
            {
                fail(name + " takes no value");
                continue;
            }
        }
        else if (equals != std::string::npos)
        {
            value = arg.substr(equals + 1);
        }
        else if (i + 1 < args.size())
        {
            // The next argument is consumed whatever it looks like, so "--url --help" stores
            // "--help" as the value and does not ask for help.
            value = args[++i];
        }
        else
        {
            fail(name + " needs a value");
            continue;
        }
        // This applies to values from '=' and from the next argument alike: both "--file=" and
        // "--file ''" are refused.
        if (!row->ValueName.empty() && value.empty() && row->bEmptyValueIsMissing)
        {
            fail(name + " needs a value");
            continue;
        }
        // Take gets the name as it was written, so a row with several names can tell which one was
        // used; a non-empty return is the row's own usage error.
        if (const std::string error = row->Take(name, value); !error.empty())
        {
            fail(error);
        }
    }
    if (parsed.bHelp)
    {
        // Help overrides any usage error, but Take calls made earlier have already stored their
        // values.
        parsed.Error.clear();
    }
    return parsed;
}

std::optional<int> CommandLine::ParseOrExit(const Args& args, std::vector<std::string>& operands) const
{
    ParsedArguments parsed = Parse(args);
    if (parsed.bHelp)
    {
        // On help the operands are left untouched and the status is 0.
        std::fputs(Help().c_str(), stdout);
        return 0;
    }
    if (!parsed.Error.empty())
    {
        return UsageError(parsed.Error);
    }
    // `operands` is written only when the command goes on.
    operands = std::move(parsed.Operands);
    return std::nullopt;
}

std::optional<int> CommandLine::ParseOrExit(const Args& args) const
{
    std::vector<std::string> operands;
    // The operands are dropped; a table without operand rows reports them as "unexpected argument"
    // anyway.
    return ParseOrExit(args, operands);
}

std::string CommandLine::Help() const
{
    std::string help = opening_;
    if (!rows_.empty())
    {
        size_t width = 0;
        for (const CommandOption& row : rows_)
        {
            width = std::max(width, LeftColumn(row).size());
        }
        // Two spaces, the widest left column, then two more: a widest "--project P" (11) gives 15,
        // leaving 85 columns for the wrapped text.
        const size_t indent = 2 + width + 2;
        help += "\n";
        for (const CommandOption& row : rows_)
        {
            std::string left = LeftColumn(row);
            // Padding every left column to `width` makes all help text start at the same column.
            left.resize(width, ' ');
            const std::vector<std::string> lines = Wrapped(row.Help, kHelpWidth - indent);
            for (size_t i = 0; i < lines.size(); ++i)
            {
                help += (i == 0 ? "  " + left + "  " : std::string(indent, ' ')) + lines[i] + "\n";
            }
        }
    }
    if (!closing_.empty())
    {
        // A blank line separates the table from the closing text; opening and closing are expected
        // to end with their own line break.
        help += "\n" + closing_;
    }
    return help;
}

int CommandLine::UsageError(const std::string& message) const
{
    // The message, a blank line, then the full help, all on standard error.
    std::fprintf(stderr, "parlo %s: %s\n\n%s", command_.c_str(), message.c_str(), Help().c_str());
    return 2;
}

} // namespace parlo::cli

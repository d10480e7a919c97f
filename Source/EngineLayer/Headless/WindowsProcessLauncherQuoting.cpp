#include "EngineLayer/Headless/WindowsProcessLauncherQuoting.h"

namespace parlo
{

std::string QuoteWindowsArgument(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
    {
        return argument;
    }
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument)
    {
        if (c == '\\')
        {
            ++backslashes;
            continue;
        }
        if (c == '"')
        {
            // The backslashes before a quote are doubled, and one more escapes the quote itself.
            quoted.append(backslashes * 2 + 1, '\\');
        }
        else
        {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Doubled before the closing quote, which would otherwise be taken as escaped.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string QuoteWindowsCommandLine(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string line;
    if (program.empty() || program.find_first_of(" \t") != std::string::npos)
    {
        line = "\"" + program + "\"";
    }
    else
    {
        line = program;
    }
    for (const std::string& argument : arguments)
    {
        line += ' ';
        line += QuoteWindowsArgument(argument);
    }
    return line;
}

} // namespace parlo

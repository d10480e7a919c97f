/*
 * Builds the shared option rows, each bound by reference to a field of the caller's HostOptions,
 * so that object must outlive the parse that fills it.
 */
#include "Programs/parlo/HostOptions.h"

#include <utility>

namespace parlo::cli
{

CommandOption ProjectOption(HostOptions& options)
{
    return Value({"--project"}, "P", "the project: a .uproject file or the folder holding one (default: .)",
                 options.Project);
}

CommandOption EngineOption(HostOptions& options, std::string help)
{
    return Value({"--engine"}, "DIR", std::move(help), options.EngineDir);
}

CommandOption AnswerOption(HostOptions& options, std::string help)
{
    return {{"--yes", "--no"},
            "",
            std::move(help),
            [&options](const std::string& name, const std::string&)
            {
                // Repeating the same flag is accepted. Only a mix such as --yes --no fails,
                // because bAnswerGiven records that an answer was already set.
                const MessageAnswer answer = name == "--yes" ? MessageAnswer::Yes : MessageAnswer::No;
                if (options.bAnswerGiven && options.StandingAnswer != answer)
                {
                    return std::string("--yes and --no exclude each other");
                }
                options.StandingAnswer = answer;
                options.bAnswerGiven = true;
                // An empty message reports success to the parser.
                return std::string();
            }};
}

CommandOption VerboseOption(HostOptions& options)
{
    return Flag({"--verbose", "-v"},
                "show every log line on the terminal (the commandlets' output too), not only warnings and "
                "errors",
                options.bVerbose);
}

} // namespace parlo::cli

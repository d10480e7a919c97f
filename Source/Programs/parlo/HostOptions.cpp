#include "Programs/parlo/HostOptions.h"

namespace parlo::cli
{

OptionParse ParseHostOption(const Args& args, size_t& i, HostOptions& options, bool allowEngineAndAnswers,
                            std::string& error)
{
    const std::string& arg = args[i];
    auto value = [&](std::string& target)
    {
        if (i + 1 >= args.size())
        {
            error = arg + " needs a value";
            return OptionParse::Invalid;
        }
        target = args[++i];
        return OptionParse::Taken;
    };
    if (arg == "--project")
    {
        return value(options.Project);
    }
    if (!allowEngineAndAnswers)
    {
        return OptionParse::NotMine;
    }
    if (arg == "--engine")
    {
        return value(options.EngineDir);
    }
    if (arg == "--yes" || arg == "--no")
    {
        if (options.bAnswerGiven && (options.StandingAnswer == MessageAnswer::Yes) != (arg == "--yes"))
        {
            error = "--yes and --no exclude each other";
            return OptionParse::Invalid;
        }
        options.StandingAnswer = arg == "--yes" ? MessageAnswer::Yes : MessageAnswer::No;
        options.bAnswerGiven = true;
        return OptionParse::Taken;
    }
    return OptionParse::NotMine;
}

} // namespace parlo::cli

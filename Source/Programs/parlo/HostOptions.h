#pragma once

// The options that the host commands share: --project, --engine, --yes / --no.

#include "Programs/parlo/Commands.h"
#include "Programs/parlo/HostEngine.h"

#include <string>

namespace parlo::cli
{

enum class OptionParse
{
    NotMine, // not a shared option: the command looks at it
    Taken,   // taken (with its value, `i` moved past it)
    Invalid, // a shared option without its value; `error` says which
};

// Looks at args[i]. `allowEngineAndAnswers` admits --engine, --yes and --no besides --project.
OptionParse ParseHostOption(const Args& args, size_t& i, HostOptions& options, bool allowEngineAndAnswers,
                            std::string& error);

} // namespace parlo::cli

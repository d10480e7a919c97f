#pragma once

// The options that the host commands share, declared once: the same name, value and meaning in
// every command that takes them. A command puts the rows it takes into its table (HostCommandLine.h);
// where the option's meaning depends on the command (what --engine runs, what --yes answers), the
// command gives the help text.

#include "Programs/parlo/HostCommandLine.h"
#include "Programs/parlo/HostEngine.h"

#include <string>

namespace parlo::cli
{

// --project P: the project, a .uproject file or the folder holding one.
CommandOption ProjectOption(HostOptions& options);
// --engine DIR: the engine installation whose editor runs the commandlets.
CommandOption EngineOption(HostOptions& options, std::string help);
// --yes, --no: the standing answer to the command's questions; the two exclude each other.
CommandOption AnswerOption(HostOptions& options, std::string help);
// --verbose, -v: every log line on the terminal.
CommandOption VerboseOption(HostOptions& options);

} // namespace parlo::cli

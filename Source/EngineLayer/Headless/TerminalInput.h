#pragma once

// The terminal's part of the headless dialogs that differs between the systems
// (TerminalInputPosix.cpp: isatty and poll; TerminalInputWindows.cpp: GetConsoleMode and the
// console's or pipe's wait).

#include <cstdio>

namespace parlo
{

// Whether standard input and standard error are both a terminal (on Windows: a console).
bool InputAndErrorAreTerminals();

// Whether standard error is a terminal where progress bars can be drawn (on Windows: a console that
// follows escape sequences).
bool ErrorIsTerminal();

// Waits until a line can be read from `input` or the editor is asked to close (false). True also for
// an input whose readiness cannot be told: the read itself tells then.
bool WaitForInput(std::FILE* input);

} // namespace parlo

#pragma once

// The command line of a Windows program, built from an argument vector. Windows hands a program one
// string; the program's C runtime (and CommandLineToArgvW) splits it back into arguments. This
// builds the string that splits back into exactly the given vector. Pure and portable (no system
// calls), so that its rules are tested on every system.

#include <string>
#include <vector>

namespace parlo
{

// `program` followed by each of `arguments`, separated by single spaces:
// - the program (argv[0], which the runtime splits without escapes) is put in double quotes when it
//   is empty or holds a space or a tab; it must not hold a double quote (no file name does);
// - an argument that is empty or holds a space, a tab, a line end, a vertical tab or a double quote
//   is put in double quotes: inside them a double quote becomes \" and the backslashes before a
//   double quote or before the closing quote are doubled; other backslashes stay as they are;
// - any other argument is kept as it is (its backslashes mean themselves).
// UTF-8 in, UTF-8 out: the rules only concern ASCII characters, so the caller converts the result.
std::string QuoteWindowsCommandLine(const std::string& program, const std::vector<std::string>& arguments);

// One argument as QuoteWindowsCommandLine writes it after the program.
std::string QuoteWindowsArgument(const std::string& argument);

} // namespace parlo

#pragma once

// Test support for parlo report and the run report's page: a small report with something of every
// kind in it, a place for report files in a temporary project, and programs (the built parlo, a
// browser) run with their standard output and standard error kept apart.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace parlo::testing
{

// A report of two cultures (de, fr) of the target Game with five entries: new, changed, one
// rejected with its reason, one that may overflow, and one whose texts are markup and a script that
// must stay text. Three steps, one of them failed; a file not written.
nlohmann::json SmallRunReport();

// The texts of SmallRunReport's hostile entry.
extern const char* const kHostileText;

struct ProgramResult
{
    int ExitStatus = -1; // -1 when the program did not exit normally (killed, or not started)
    std::string Stdout;
    std::string Stderr;
};

// Runs `program` (a path) with `args`, no shell: standard input from /dev/null, standard output and
// standard error each into its own file in `workDir`, the variables in `environment` ("NAME=value")
// set for it. The program leads a process group of its own; when it has not ended after
// `timeoutSeconds` the whole group is killed and Stderr says so.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const std::vector<std::string>& environment = {},
                         int timeoutSeconds = 120);

// The built parlo.
std::string ParloProgram();

} // namespace parlo::testing

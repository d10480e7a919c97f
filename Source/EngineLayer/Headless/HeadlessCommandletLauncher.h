#pragma once

// Starts the localization commandlets as the editor does, from an argument vector (never a shell):
//   <program> <project>.uproject -run=GatherText -config=<script> -unattended -nopause -EnableSCC
//   -DisableSCCSubmit
// With an engine configured the program is the engine's editor command-line binary (see
// EditorCommandLineBinary); without one it is the parlo program itself with "commandlet" as its
// first argument, whose built-in runner takes the same command line. Each argument is one vector
// element, so paths with spaces need no quoting.

#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Core/Process.h"
#include "EngineLayer/Localization/CommandletLauncher.h"

#include <optional>
#include <string>
#include <vector>

namespace parlo
{

class HeadlessCommandletLauncher : public ICommandletLauncher
{
public:
    // `selfProgram` is the parlo program to run without an engine; empty: this process's own
    // executable (CurrentExecutablePath).
    HeadlessCommandletLauncher(IProcessLauncher& launcher, ProjectPaths paths, std::string selfProgram = {});

    // Starts the commandlet; nothing (and a warning in LogLocalization naming the program and why)
    // when it cannot be started.
    std::shared_ptr<IProcess> Execute(const std::string& scriptPath, bool useProjectFile) override;

    // The program and the arguments Execute would start for this script.
    std::string Program() const;
    std::vector<std::string> Arguments(const std::string& scriptPath, bool useProjectFile) const;

private:
    IProcessLauncher& launcher_;
    ProjectPaths paths_;
    std::string selfProgram_;
};

// The engine's editor command-line binary under an engine folder, for this platform:
// Engine/Binaries/Linux/UE4Editor, Engine/Binaries/Mac/UE4Editor.app/Contents/MacOS/UE4Editor or
// Engine/Binaries/Win64/UE4Editor-Cmd.exe. `engineDir` is the engine's "Engine" folder (the one
// holding Binaries/ and Config/) or the installation folder above it.
std::string EditorCommandLineBinary(const std::string& engineDir);

// The engine's "Engine" folder for `dir`, which names that folder or the installation folder above
// it: the one of the two that holds the editor's command-line binary, with a trailing '/'. Nothing
// when neither does; `tried` then lists the binaries looked for.
std::optional<std::string> FindEngineFolder(const std::string& dir, std::vector<std::string>& tried);

// The full path of the running program in '/' form (/proc/self/exe on Linux, GetModuleFileNameW on
// Windows), or "" when it cannot be found.
std::string CurrentExecutablePath();

} // namespace parlo

#pragma once

// Starts a localization commandlet process on a script, as the editor does: with an engine
// configured, the engine's editor command-line binary; without one, the parlo program's built-in
// commandlet runner ("parlo commandlet"), which takes the same command line.

#include "EngineLayer/Core/Process.h"

#include <memory>
#include <string>

namespace parlo
{

class ICommandletLauncher
{
public:
    virtual ~ICommandletLauncher() = default;
    // Starts `<binary> "<project>.uproject" -run=GatherText -config="<script>" -unattended -nopause
    // -EnableSCC -DisableSCCSubmit` (the project argument only when `useProjectFile`). Returns the
    // running process, or nothing when it did not start. Main thread.
    virtual std::shared_ptr<IProcess> Execute(const std::string& scriptPath, bool useProjectFile) = 0;
};

} // namespace parlo

#pragma once

// Child processes, started from an argument vector (never through a shell), with their standard
// output and error on one pipe.

#include "EngineLayer/Core/Status.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlo
{

class IProcess
{
public:
    virtual ~IProcess() = default;
    // Waits up to `timeoutSeconds` for output and returns what is waiting (possibly empty). Returns
    // at once with an empty string when the pipe has reached its end.
    virtual std::string ReadPipe(double timeoutSeconds) = 0;
    virtual bool IsRunning() = 0;
    // The exit code once the process has ended (a process killed by a signal reports 128 + signal);
    // nothing while it runs.
    virtual std::optional<int> GetReturnCode() = 0;
};

class IProcessLauncher
{
public:
    virtual ~IProcessLauncher() = default;
    // Starts `executable` with `arguments` (not including argv[0]) and returns the running process
    // (never null). When it could not be started, says why: NotFound for a missing program,
    // PermissionDenied for one that may not be run, IoError when the system could not start it,
    // InvalidArgument for an empty name; the message names the program and gives the system's reason
    // ("/opt/UE/Engine/Binaries/Linux/UE4Editor: No such file or directory").
    virtual Result<std::unique_ptr<IProcess>> Start(const std::string& executable,
                                                    const std::vector<std::string>& arguments) = 0;
};

} // namespace parlo

#pragma once

// Child processes, started from an argument vector (never through a shell), with their standard
// output and error on one pipe.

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
    // Starts `executable` with `arguments` (not including argv[0]). Returns nothing when the process
    // could not be started (missing or not executable); `error` then says why.
    virtual std::unique_ptr<IProcess> Start(const std::string& executable, const std::vector<std::string>& arguments,
                                            std::string& error) = 0;
};

} // namespace parlo

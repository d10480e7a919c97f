#pragma once

// Child processes on POSIX: started with posix_spawn from an argument vector (no shell is
// involved, so no argument is ever interpreted), standard input from /dev/null, standard output
// and standard error together on one pipe, no other descriptor inherited.

#include "EngineLayer/Core/Process.h"

namespace parlo
{

class PosixProcessLauncher : public IProcessLauncher
{
public:
    // `executable` is a path, or a bare name looked up on PATH.
    std::unique_ptr<IProcess> Start(const std::string& executable, const std::vector<std::string>& arguments,
                                    std::string& error) override;
};

} // namespace parlo

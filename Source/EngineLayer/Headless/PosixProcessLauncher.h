#pragma once

// Child processes on POSIX: started from an argument vector (no shell is involved, so no argument is
// ever interpreted), standard input from /dev/null, standard output and standard error together on
// one pipe, no other descriptor inherited, default signal handling whatever this process blocks or
// ignores.

#include "EngineLayer/Core/Process.h"

#include <memory>

namespace parlo
{

struct PosixProcessOptions
{
    // Each child leads a process group of its own, so that Terminate reaches the processes it starts
    // in turn (an editor's workers), and a Ctrl-C on the terminal reaches this program only, which
    // decides what to stop.
    bool bOwnProcessGroup = false;
    // The child is killed when this program ends, however it ends (Linux: the parent-death signal of
    // the thread that started it, so start such children from a thread that lives as long as the
    // program, the main thread).
    bool bEndsWithParent = false;
};

// The children of a launcher that may still run (defined in the .cpp).
struct PosixProcessRegistry;

class PosixProcessLauncher : public IProcessLauncher
{
public:
    explicit PosixProcessLauncher(PosixProcessOptions options = {});
    ~PosixProcessLauncher() override;
    PosixProcessLauncher(const PosixProcessLauncher&) = delete;
    PosixProcessLauncher& operator=(const PosixProcessLauncher&) = delete;

    // `executable` is a path, or a bare name looked up on PATH. Any thread.
    Result<std::unique_ptr<IProcess>> Start(const std::string& executable,
                                            const std::vector<std::string>& arguments) override;

    // Sends `signal` to every child started here that has not been reaped yet (to its whole process
    // group when it has one). Returns how many were signalled. Any thread, also while another thread
    // waits on one of the children.
    int SignalAll(int signal);

private:
    PosixProcessOptions options_;
    std::shared_ptr<PosixProcessRegistry> registry_;
};

} // namespace parlo

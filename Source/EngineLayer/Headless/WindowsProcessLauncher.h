#pragma once

// Child processes on Windows: started from an argument vector with CreateProcessW (never through
// cmd.exe, so no argument is ever interpreted; batch files, which only cmd.exe runs, are refused),
// the command line quoted so that the child's runtime splits it back into exactly that vector,
// standard input from NUL, standard output and standard error together on one pipe, no other handle
// inherited, no console window. Each child is put in the launcher's job object before it runs a
// single instruction, so the processes it starts in turn are in the job too.
//
// The same contract as PosixProcessLauncher: a process object that is destroyed leaves its child
// running; with bEndsWithParent the children end with this program instead.

#include "EngineLayer/Core/Process.h"

#include <memory>

namespace parlo
{

struct WindowsProcessOptions
{
    // The children (and the processes they start) are killed when this program ends, however it
    // ends, or once the launcher and every process object it gave are destroyed, whichever comes
    // first: the job is made with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE and only this program holds it.
    bool bEndsWithParent = false;
};

// The launcher's job object and its children that may still run (defined in the .cpp).
struct WindowsProcessRegistry;

class WindowsProcessLauncher : public IProcessLauncher
{
public:
    explicit WindowsProcessLauncher(WindowsProcessOptions options = {});
    ~WindowsProcessLauncher() override;
    WindowsProcessLauncher(const WindowsProcessLauncher&) = delete;
    WindowsProcessLauncher& operator=(const WindowsProcessLauncher&) = delete;

    // `executable` is a path ('/' or '\' separated; ".exe" may be left out), or a bare name looked
    // up in the folders of PATH (with ".exe" added when it has no extension). Any thread.
    Result<std::unique_ptr<IProcess>> Start(const std::string& executable,
                                            const std::vector<std::string>& arguments) override;

    // Ends every process in the launcher's job (the children started here and the processes they
    // started) with `exitCode`, as a kill: Windows has no request to stop that a process without a
    // console could receive. Returns how many children started here were still running. Any thread,
    // also while another thread reads from one of the children.
    int TerminateAll(unsigned exitCode);

private:
    std::shared_ptr<WindowsProcessRegistry> registry_;
};

} // namespace parlo

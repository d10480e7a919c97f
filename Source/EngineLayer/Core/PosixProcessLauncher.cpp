/*
 * Starts a child process with posix_spawn and hands back a PosixProcess that owns the child's pid
 * and the read end of a pipe carrying its standard output and standard error. Start builds the
 * argument vector, the file actions (stdin from /dev/null, stdout and stderr onto the pipe, higher
 * descriptors closed) and a default signal setup, then closes its own copy of the write end.
 * PosixProcess polls and reads that pipe and closes it on end or error. It reaps the child with a
 * non-blocking waitpid, caching the first result in ended_ and exitCode_ so that IsRunning and
 * GetReturnCode agree from then on.
 */
#include "EngineLayer/Core/PosixProcessLauncher.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to the spawn calls so the child inherits the host's environment as it is.
extern char** environ;

namespace parlo
{
namespace
{

class PosixProcess : public IProcess
{
public:
    PosixProcess(pid_t pid, int readFd) : pid_(pid), fd_(readFd) {}

    ~PosixProcess() override
    {
        CloseRead();
        // Reap the child if it has ended; one still running is left to run (as the engine leaves
        // a process whose handle is closed).
        Reap(false);
    }

    // Once the pipe has been closed this returns an empty string at once without polling.
    std::string ReadPipe(double timeoutSeconds) override
    {
        if (fd_ < 0)
        {
            return {};
        }
        pollfd entry{fd_, POLLIN, 0};
        // Non-positive timeouts poll without waiting; others round to the nearest millisecond,
        // e.g. 0.25 s gives 250 ms and 0.0004 s gives 0 ms.
        const int timeoutMs = timeoutSeconds <= 0 ? 0 : static_cast<int>(timeoutSeconds * 1000.0 + 0.5);
        int ready;
        do
        {
            ready = ::poll(&entry, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        // Zero means the timeout passed; a poll error also gives an empty string, but the pipe
        // stays open.
        if (ready <= 0)
        {
            return {};
        }
        // At most 64 KiB per call, so longer output arrives over several calls.
        char buffer[65536];
        ssize_t got;
        do
        {
            got = ::read(fd_, buffer, sizeof(buffer));
        } while (got < 0 && errno == EINTR);
        // read returns 0 only when no process holds the write end any more, which is the end of
        // the child's output.
        if (got <= 0)
        {
            CloseRead(); // end of the pipe (or an error, which ends it too)
            return {};
        }
        return std::string(buffer, static_cast<size_t>(got));
    }

    // Asking also reaps the child as a side effect once it has ended.
    bool IsRunning() override { return !Reap(false); }

    std::optional<int> GetReturnCode() override
    {
        if (!Reap(false))
        {
            return std::nullopt;
        }
        return exitCode_;
    }

private:
    void CloseRead()
    {
        if (fd_ >= 0)
        {
            ::close(fd_);
            fd_ = -1;
        }
    }

    // True once the child has ended and its exit code is known.
    bool Reap(bool wait)
    {
        // The cached answer is needed because the pid cannot be waited for again once it has been
        // reaped.
        if (ended_)
        {
            return true;
        }
        int status = 0;
        pid_t result;
        do
        {
            result = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
        } while (result < 0 && errno == EINTR);
        // With WNOHANG, 0 means the child still runs; an error also counts as not ended.
        if (result != pid_)
        {
            return false;
        }
        ended_ = true;
        if (WIFEXITED(status))
        {
            exitCode_ = WEXITSTATUS(status);
        }
        else if (WIFSIGNALED(status))
        {
            // A signal death reports 128 plus the signal number, e.g. SIGKILL (9) gives 137.
            exitCode_ = 128 + WTERMSIG(status);
        }
        return true;
    }

    pid_t pid_;
    // The read end of the pipe, or -1 once closed.
    int fd_;
    bool ended_ = false;
    int exitCode_ = -1;
};

} // namespace

std::unique_ptr<IProcess> PosixProcessLauncher::Start(const std::string& executable,
                                                      const std::vector<std::string>& arguments,
                                                      std::string& error)
{
    // A slash selects posix_spawn with the path as given ("./tool"); otherwise posix_spawnp
    // searches PATH ("git").
    const bool isPath = executable.find('/') != std::string::npos;
    if (executable.empty())
    {
        error = "no program to start";
        return nullptr;
    }
    // Only paths are checked up front, before any pipe exists; bare names fail later in
    // posix_spawnp.
    if (isPath && ::access(executable.c_str(), X_OK) != 0)
    {
        error = executable + ": " + std::strerror(errno);
        return nullptr;
    }

    int fds[2];
    // Both ends are close-on-exec; the dup2 into the child's stdout and stderr makes copies
    // without that flag, so only those survive the exec.
    if (::pipe2(fds, O_CLOEXEC) != 0)
    {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return nullptr;
    }

    // The pointers borrow the caller's strings, which must stay alive until the spawn call
    // returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments)
    {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    // Every descriptor from 3 up is closed in the child, so it inherits nothing else of the
    // host's.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // The child starts with default signal handling, whatever the host ignores or blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // The spawn functions return an error number instead of setting errno, which is why that
    // number is passed to strerror below.
    const int result =
        isPath ? ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ)
               : ::posix_spawnp(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (result != 0)
    {
        ::close(fds[0]);
        error = executable + ": " + std::strerror(result);
        return nullptr;
    }
    // The read end now belongs to the PosixProcess, which closes it.
    return std::make_unique<PosixProcess>(pid, fds[0]);
}

} // namespace parlo

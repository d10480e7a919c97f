#include "EngineLayer/Headless/PosixProcessLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

extern char** environ;

namespace parlo
{

// The children that may still run: what SignalAll reaches. Shared with the process objects, which
// take themselves out once reaped, so that no signal ever goes to a recycled process number.
struct PosixProcessRegistry
{
    std::mutex Mutex;
    std::set<pid_t> Live;
    bool bGroups = false;
};

namespace
{

class PosixProcess : public IProcess
{
public:
    PosixProcess(pid_t pid, int readFd, std::shared_ptr<PosixProcessRegistry> registry)
        : pid_(pid), fd_(readFd), registry_(std::move(registry))
    {
    }

    ~PosixProcess() override
    {
        CloseRead();
        // Reap the child if it has ended; one still running is left to run (as the engine leaves
        // a process whose handle is closed).
        Reap(false);
    }

    std::string ReadPipe(double timeoutSeconds) override
    {
        if (fd_ < 0)
        {
            return {};
        }
        pollfd entry{fd_, POLLIN, 0};
        const int timeoutMs = timeoutSeconds <= 0 ? 0 : static_cast<int>(timeoutSeconds * 1000.0 + 0.5);
        int ready;
        do
        {
            ready = ::poll(&entry, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0)
        {
            return {};
        }
        char buffer[65536];
        ssize_t got;
        do
        {
            got = ::read(fd_, buffer, sizeof(buffer));
        } while (got < 0 && errno == EINTR);
        if (got <= 0)
        {
            CloseRead(); // end of the pipe (or an error, which ends it too)
            return {};
        }
        return std::string(buffer, static_cast<size_t>(got));
    }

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
        if (ended_)
        {
            return true;
        }
        int status = 0;
        pid_t result;
        {
            // Reaped under the registry's lock, so that SignalAll never signals the number after the
            // child is gone and the system may have given it to another process.
            std::lock_guard lock(registry_->Mutex);
            do
            {
                result = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
            } while (result < 0 && errno == EINTR);
            if (result == pid_)
            {
                registry_->Live.erase(pid_);
            }
        }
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
            exitCode_ = 128 + WTERMSIG(status);
        }
        return true;
    }

    pid_t pid_;
    int fd_;
    std::shared_ptr<PosixProcessRegistry> registry_;
    bool ended_ = false;
    int exitCode_ = -1;
};

// Why `executable` could not be started: "<executable>: <the system's reason>", of the kind the
// error number gives (a missing program is NotFound, one that may not be run PermissionDenied).
Status StartFailure(int errorNumber, const std::string& executable)
{
    return Status::FromSystemError(errorNumber, executable, "");
}

// The program a bare name stands for, looked up on PATH as a shell would; a name with a '/' is a path
// already. NotFound when there is no such program.
Result<std::string> ResolveProgram(const std::string& executable)
{
    if (executable.find('/') != std::string::npos)
    {
        if (::access(executable.c_str(), X_OK) != 0)
        {
            return StartFailure(errno, executable);
        }
        return executable;
    }
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size())
    {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + executable;
        struct stat info
        {
        };
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        {
            return candidate;
        }
        start = end + 1;
    }
    return StartFailure(ENOENT, executable);
}

// In the child between fork and exec: only calls that are safe there. Reports a failure to start as
// the errno value on `errorPipe` and ends.
[[noreturn]] void ExecChild(const char* program, char* const* argv, int outputPipe, int errorPipe,
                            const PosixProcessOptions& options, pid_t parent)
{
    if (options.bOwnProcessGroup)
    {
        ::setpgid(0, 0);
    }
#if defined(__linux__)
    if (options.bEndsWithParent)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before the line above took effect.
        if (::getppid() != parent)
        {
            ::_exit(127);
        }
    }
#else
    static_cast<void>(parent);
#endif
    struct sigaction defaults
    {
    };
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
    {
        ::sigaction(signal, &defaults, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    const int input = ::open("/dev/null", O_RDONLY);
    const bool ok = input >= 0 && ::dup2(input, STDIN_FILENO) >= 0 && ::dup2(outputPipe, STDOUT_FILENO) >= 0 &&
                    ::dup2(outputPipe, STDERR_FILENO) >= 0;
    if (ok)
    {
        // No other descriptor reaches the program; the failure pipe closes with the exec by itself.
        if (errorPipe > STDERR_FILENO + 1)
        {
            ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(errorPipe - 1), 0);
        }
        ::close_range(static_cast<unsigned>(errorPipe + 1), ~0U, 0);
        ::execve(program, argv, environ);
    }
    const int failure = errno;
    ssize_t written;
    do
    {
        written = ::write(errorPipe, &failure, sizeof failure);
    } while (written < 0 && errno == EINTR);
    ::_exit(127);
}

} // namespace

PosixProcessLauncher::PosixProcessLauncher(PosixProcessOptions options)
    : options_(options), registry_(std::make_shared<PosixProcessRegistry>())
{
    registry_->bGroups = options.bOwnProcessGroup;
}

PosixProcessLauncher::~PosixProcessLauncher() = default;

Result<std::unique_ptr<IProcess>> PosixProcessLauncher::Start(const std::string& executable,
                                                              const std::vector<std::string>& arguments)
{
    if (executable.empty())
    {
        return Status::InvalidArgument("no program to start");
    }
    const Result<std::string> resolved = ResolveProgram(executable);
    if (!resolved)
    {
        return resolved.status();
    }
    const std::string& program = *resolved;

    int output[2];
    int failure[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
    {
        return Status::FromSystemError(errno, "cannot make a pipe", "");
    }
    if (::pipe2(failure, O_CLOEXEC) != 0)
    {
        const int pipeError = errno;
        ::close(output[0]);
        ::close(output[1]);
        return Status::FromSystemError(pipeError, "cannot make a pipe", "");
    }

    // Everything the child needs is made before the fork: after it, the child may not allocate.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments)
    {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    pid_t pid;
    {
        std::lock_guard lock(registry_->Mutex);
        pid = ::fork();
        if (pid == 0)
        {
            ExecChild(program.c_str(), argv.data(), output[1], failure[1], options_, parent);
        }
        if (pid > 0)
        {
            if (options_.bOwnProcessGroup)
            {
                ::setpgid(pid, pid); // also here, so that the group exists before SignalAll can look
            }
            registry_->Live.insert(pid);
        }
    }
    const int forkError = errno;
    ::close(output[1]);
    ::close(failure[1]);
    if (pid < 0)
    {
        ::close(output[0]);
        ::close(failure[0]);
        return StartFailure(forkError, executable);
    }

    // The failure pipe closes on a successful exec; otherwise it carries the reason.
    int execError = 0;
    ssize_t got;
    do
    {
        got = ::read(failure[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    ::close(failure[0]);
    if (got == static_cast<ssize_t>(sizeof execError))
    {
        ::close(output[0]);
        std::lock_guard lock(registry_->Mutex);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
        registry_->Live.erase(pid);
        return StartFailure(execError, executable);
    }
    return std::unique_ptr<IProcess>(std::make_unique<PosixProcess>(pid, output[0], registry_));
}

int PosixProcessLauncher::SignalAll(int signal)
{
    std::lock_guard lock(registry_->Mutex);
    int signalled = 0;
    for (const pid_t pid : registry_->Live)
    {
        if (::kill(registry_->bGroups ? -pid : pid, signal) == 0)
        {
            ++signalled;
        }
    }
    return signalled;
}

} // namespace parlo

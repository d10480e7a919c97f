/*
 * Starts the built parlo and parlo-service as child processes for tests, with no shell in between.
 * Each child gets /dev/null as standard input, sends its output to a file (or, for the service's
 * standard output, a pipe back to the test), and gets a parent-death signal so it does not outlive
 * the test. ParloProcess holds the child's pid until Wait reaps it: Wait polls, kills the child
 * after 3 minutes and reads the output file, and setting pid_ to -1 there leaves the destructor
 * nothing to kill. ServiceProcess reads the service's first line during construction to learn its
 * URL, and terminates the service on destruction.
 */
#include "Programs/parlo/Testing/ProgramRuns.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace parlo::testing
{
namespace
{

// Folder of the built programs, with a trailing slash so that a program name can be appended
// directly.
const std::string kBinDir = std::string(PARLO_BINARY_DIR) + "/bin/";

// Builds the null-terminated vector that execv expects: the program path as argv[0], then each
// argument. The pointers point into `program` and `args`, so both must stay alive until execv has
// run; the casts only meet execv's char* parameter type.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
    {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

} // namespace

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool CopySampleProject(const std::filesystem::path& to)
{
    const std::filesystem::path sample = std::filesystem::path(PARLO_REPO_ROOT) / "Examples" / "SampleGame";
    if (!std::filesystem::exists(sample / "SampleGame.uproject"))
    {
        return false;
    }
    std::filesystem::copy(sample, to, std::filesystem::copy_options::recursive);
    return true;
}

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream truncates any earlier content, writes, and closes at the end of the
    // statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

RunResult RunParlo(const std::vector<std::string>& args, const std::string& outputFile)
{
    return ParloProcess(args, outputFile).Wait();
}

RunResult RunParloWithoutRoot(const std::vector<std::string>& args, const std::string& outputFile)
{
    return ParloProcess(args, outputFile, true).Wait();
}

ParloProcess::ParloProcess(const std::vector<std::string>& args, std::string outputFile, bool bDropRoot)
    : outputFile_(std::move(outputFile))
{
    const std::string program = kBinDir + "parlo";
    std::vector<char*> argv = Argv(program, args);
    // In the child (pid 0), only redirection, environment changes and execv follow; the parent
    // just keeps the pid.
    pid_ = ::fork();
    if (pid_ == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Opened in the child, and both standard output and standard error are pointed at this one
        // descriptor, so the two streams interleave in a single file in the order they are
        // written.
        const int out = ::open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::unsetenv("UE_ENGINE_DIR");
        ::unsetenv("PARLO_API_KEY");
        // The order is supplementary groups, then group, then user, because a process that is no
        // longer root may no longer change its groups. Any failure ends the child with 126, which
        // is distinct from the 127 of a failed execv.
        constexpr uid_t kNobody = 65534;
        if (bDropRoot && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        {
            _exit(126);
        }
        ::execv(program.c_str(), argv.data());
        // Reached only when execv fails.
        _exit(127);
    }
}

// A child not yet reaped by Wait is killed and then reaped, so no zombie remains.
ParloProcess::~ParloProcess()
{
    if (pid_ > 0)
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void ParloProcess::Signal(int signal)
{
    if (pid_ > 0)
    {
        ::kill(pid_, signal);
    }
}

RunResult ParloProcess::Wait()
{
    // Polls every 20 ms with WNOHANG against a steady-clock deadline, so changes to the wall clock
    // neither shorten nor stretch the 3 minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    int status = 0;
    bool killed = false;
    while (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Marks the child as reaped, so Signal and the destructor do nothing from here on.
    pid_ = -1;
    RunResult result;
    // Death by a signal, such as the timeout's SIGKILL, gives -1.
    result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Output = ReadFile(outputFile_);
    if (killed)
    {
        result.Output += "\n(the test killed the program: it had not ended after 3 minutes)";
    }
    return result;
}

ServiceProcess::ServiceProcess(const std::vector<std::string>& extraArgs, std::string logFile)
    : logFile_(std::move(logFile))
{
    const std::string program = kBinDir + "parlo-service";
    // Port 0 lets the system choose a free port, which the service then reports on its first line;
    // extraArgs come after these two arguments.
    std::vector<std::string> args = {"--listen", "127.0.0.1:0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv = Argv(program, args);
    int out[2];
    // Without a pipe, the object keeps pid -1 and an empty Url.
    if (::pipe(out) != 0)
    {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int in = ::open("/dev/null", O_RDONLY);
        const int err = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::dup2(err, 2);
        ::close(out[0]);
        ::execv(program.c_str(), argv.data());
        _exit(127);
    }
    ::close(out[1]);
    // The parent closed its write end just above, so a service that exits gives end of file here
    // instead of leaving read waiting. The read end is kept open until destruction.
    stdout_ = out[0];
    // The first line names the address; a guard against a service that never prints it.
    std::string line;
    char c = 0;
    pollfd ready{stdout_, POLLIN, 0};
    // Reads one byte at a time so that nothing past the first newline is consumed. Each byte is
    // waited for up to 30 seconds, and the loop also stops at end of file or on a read error.
    while (::poll(&ready, 1, 30000) == 1 && ::read(stdout_, &c, 1) == 1 && c != '\n')
    {
        line += c;
    }
    const std::string lead = "parlo-service listening on ";
    if (std::regex_match(line, std::regex(lead + R"(http://127\.0\.0\.1:[0-9]+)")))
    {
        url_ = line.substr(lead.size());
    }
}

ServiceProcess::~ServiceProcess()
{
    // SIGTERM lets the service handle its own stop, unlike ParloProcess's SIGKILL; waitpid then
    // blocks, with no time limit, until the service has exited.
    if (pid_ > 0)
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0)
    {
        ::close(stdout_);
    }
}

} // namespace parlo::testing

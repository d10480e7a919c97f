#pragma once

// Test support: this build's programs run as a user or a build pipeline runs them, as processes
// (no shell), for the tests that drive parlo translate end to end. Every process started here ends
// with the test program, even when that dies on the way.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace parlo::testing
{

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Copies the repository's sample project (Examples/SampleGame) to `to`, which must not exist yet.
// False, copying nothing, when the sample is not there.
bool CopySampleProject(const std::filesystem::path& to);
// Writes `text` as the file's bytes, making the folders it needs.
void WriteText(const std::filesystem::path& path, const std::string& text);

struct RunResult
{
    int ExitStatus = -1; // -1 when the program did not exit normally
    std::string Output;  // standard output and standard error
};

// Runs the built parlo with `args`: standard input from /dev/null, standard output and error into
// `outputFile`, no engine and no API key taken from the environment. A run that does not end on its
// own is a failure of the test, not a reason to hang it: after 3 minutes the program is killed and
// the output says so.
RunResult RunParlo(const std::vector<std::string>& args, const std::string& outputFile);

// As RunParlo, but when the test runs as root the program runs as the user nobody, so that
// permission bits stop it as they stop a user (root may write into any folder). The files it is to
// reach must be open to that user.
RunResult RunParloWithoutRoot(const std::vector<std::string>& args, const std::string& outputFile);

// The built parlo started as RunParlo starts it, left to run while the test acts on it (sends it a
// signal, watches its files). Wait collects its end; a program still running when the object goes
// is killed.
class ParloProcess
{
public:
    ParloProcess(const std::vector<std::string>& args, std::string outputFile, bool bDropRoot = false);
    ~ParloProcess();
    ParloProcess(const ParloProcess&) = delete;
    ParloProcess& operator=(const ParloProcess&) = delete;

    void Signal(int signal);
    // Waits until the program ends (killing it after 3 minutes, which the output then says).
    RunResult Wait();

private:
    std::string outputFile_;
    pid_t pid_ = -1;
};

// The built parlo-service, started on a free port of 127.0.0.1 with `extraArgs`, and stopped
// (SIGTERM) on destruction. Its standard error (one line per request) goes to `logFile`.
class ServiceProcess
{
public:
    ServiceProcess(const std::vector<std::string>& extraArgs, std::string logFile);
    ~ServiceProcess();

    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // "http://127.0.0.1:PORT", or "" when the service did not start.
    const std::string& Url() const { return url_; }
    std::string Log() const { return ReadFile(logFile_); }

private:
    std::string logFile_;
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string url_;
};

} // namespace parlo::testing

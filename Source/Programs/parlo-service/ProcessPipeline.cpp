/*
 * Runs a chain of child processes started with posix_spawnp and joined by pipes, keeping the write
 * end of the first pipe and the read end of the last. Start makes one pipe more than there are
 * stages. The parent closes each end once a child holds it, so that end of input can travel down
 * the chain. pending_ keeps bytes read past a NUL between ReadUntilNul calls. The destructor
 * closes the input, signals the processes, reaps them and closes the output.
 */
#include "Programs/parlo-service/ProcessPipeline.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace parlo::service
{
namespace
{

void CloseIfOpen(int& fd)
{
    if (fd >= 0)
    {
        close(fd);
        fd = -1;
    }
}

// A pipe whose ends are not inherited by children except where they are duplicated onto 0 or 1.
bool MakePipe(int ends[2], std::string& error)
{
    // O_CLOEXEC keeps a stage from inheriting the ends of other pipes; a stray write end held by a
    // child would keep a later stage from ever seeing end of input.
    if (pipe2(ends, O_CLOEXEC) != 0)
    {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<ProcessPipeline> ProcessPipeline::Start(const std::vector<CommandLine>& stages,
                                                        std::string& error)
{
    if (stages.empty())
    {
        error = "empty pipeline";
        return nullptr;
    }
    // A write to a pipeline that has ended must come back as an error, not end the service.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<ProcessPipeline> pipeline(new ProcessPipeline());
    int first[2];
    if (!MakePipe(first, error))
    {
        return nullptr;
    }
    pipeline->input_ = first[1];
    // The read end of the previous pipe becomes the standard input of the stage spawned next.
    int stageInput = first[0];
    for (const CommandLine& stage : stages)
    {
        int next[2];
        if (!MakePipe(next, error))
        {
            close(stageInput);
            return nullptr;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, stageInput, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, next[1], STDOUT_FILENO);

        std::vector<char*> argv;
        for (const std::string& argument : stage)
        {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int status = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The child now has these ends as 0 and 1; if the parent kept next[1] open, the next
        // reader would never see end of output.
        close(stageInput);
        close(next[1]);
        stageInput = next[0];
        // Returning here destroys `pipeline`, whose destructor closes input_ and stops and reaps
        // the stages already in processes_.
        if (status != 0)
        {
            error = "cannot start " + stage[0] + ": " + std::strerror(status);
            close(stageInput);
            return nullptr;
        }
        pipeline->processes_.push_back(pid);
    }
    pipeline->output_ = stageInput;
    return pipeline;
}

ProcessPipeline::~ProcessPipeline()
{
    CloseIfOpen(input_);
    Shutdown();
    for (const pid_t pid : processes_)
    {
        int status = 0;
        // Retried on EINTR so that each child is reaped and none is left as a zombie.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
    CloseIfOpen(output_);
}

void ProcessPipeline::Shutdown()
{
    for (const pid_t pid : processes_)
    {
        kill(pid, SIGTERM);
    }
}

bool ProcessPipeline::Write(std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t written = write(input_, bytes.data(), bytes.size());
        if (written < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool ProcessPipeline::ReadUntilNul(std::string& record, int idleTimeoutMs)
{
    for (;;)
    {
        // Buffered output is checked first: with pending_ "ab\0cd", `record` gets "ab" and
        // pending_ keeps "cd", without a poll.
        const size_t nul = pending_.find('\0');
        if (nul != std::string::npos)
        {
            record.append(pending_, 0, nul);
            pending_.erase(0, nul + 1);
            return true;
        }
        pollfd readable{output_, POLLIN, 0};
        const int ready = poll(&readable, 1, idleTimeoutMs);
        if (ready < 0 && errno == EINTR)
        {
            continue;
        }
        // A result of 0 means no byte came within idleTimeoutMs.
        if (ready <= 0)
        {
            return false;
        }
        char buffer[16384];
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        // A read of 0 is end of output; bytes after the last NUL stay in pending_ and are not
        // returned.
        if (got <= 0)
        {
            return false;
        }
        pending_.append(buffer, static_cast<size_t>(got));
    }
}

} // namespace parlo::service

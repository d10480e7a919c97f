#pragma once

// A chain of child processes, each one's standard output feeding the next one's standard input,
// started from argument vectors (never through a shell). The service writes to the first
// process and reads from the last. Standard error of every process goes to the service's own.

#include "Programs/parlo-service/ApertiumModes.h"

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace parlo::service
{

class ProcessPipeline
{
public:
    // Starts the stages. Programs are looked up on PATH. Returns nothing, with the reason in
    // `error`, when a pipe cannot be made or a program cannot be started; processes already started
    // are then stopped again.
    static std::unique_ptr<ProcessPipeline> Start(const std::vector<CommandLine>& stages, std::string& error);

    // Stops the processes (closes their input, then terminates those still running) and reaps them.
    ~ProcessPipeline();

    ProcessPipeline(const ProcessPipeline&) = delete;
    ProcessPipeline& operator=(const ProcessPipeline&) = delete;

    // Writes all of `bytes` to the first process. False when the pipeline has stopped reading
    // (it ended, or Shutdown was called). Blocks while the pipe is full.
    bool Write(std::string_view bytes);

    // Appends to `record` the bytes up to the next NUL from the last process (the NUL is consumed,
    // not appended). False on end of output, a read error, or when no byte arrives for
    // `idleTimeoutMs` milliseconds.
    bool ReadUntilNul(std::string& record, int idleTimeoutMs);

    // Ends the processes at once, so that a Write blocked on another thread returns. Thread-safe.
    void Shutdown();

private:
    ProcessPipeline() = default;

    std::vector<pid_t> processes_;
    int input_ = -1;
    int output_ = -1;
    std::string pending_; // output read past the last NUL handed out
};

} // namespace parlo::service

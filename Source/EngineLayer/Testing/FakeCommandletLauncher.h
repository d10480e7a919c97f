#pragma once

// Commandlet processes from a script: each Execute takes the next scripted process (or the default
// one), records what it was asked to run, and hands back a FakeProcess that plays the script.

#include "EngineLayer/Localization/CommandletLauncher.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace parlo::testing
{

struct FakeProcessScript
{
    // What ReadPipe returns, one chunk per call (then empty strings).
    std::vector<std::string> OutputChunks;
    // How many IsRunning calls answer true; the process has ended (and GetReturnCode answers) once
    // they are used up. With 0 it has ended before it is first asked, while its output may still
    // wait in the pipe.
    int RunningPolls = 1;
    int ExitCode = 0;
    // GetReturnCode gives nothing even after the end (an exit code that cannot be read).
    bool bNoReturnCode = false;
    // Execute returns nothing: the process did not start.
    bool bFailToStart = false;
};

class FakeProcess : public IProcess
{
public:
    explicit FakeProcess(FakeProcessScript script) : script_(std::move(script)) {}

    // Returns the next output chunk at once (never waits).
    std::string ReadPipe(double timeoutSeconds) override;
    bool IsRunning() override;
    std::optional<int> GetReturnCode() override;

    size_t ReadCalls() const;
    size_t UnreadChunks() const; // output still waiting in the pipe

private:
    mutable std::mutex mutex_;
    FakeProcessScript script_;
    size_t nextChunk_ = 0;
    int polls_ = 0;
    size_t reads_ = 0;
};

struct CommandletCall
{
    std::string ScriptPath;
    bool bUseProjectFile = false;
    // The script file's text when the process was started (empty when there was no file).
    std::string ScriptText;
    // The process handed out, or null when it did not start.
    std::shared_ptr<FakeProcess> Process;
};

class FakeCommandletLauncher : public ICommandletLauncher
{
public:
    std::shared_ptr<IProcess> Execute(const std::string& scriptPath, bool useProjectFile) override;

    // The next Execute calls play these scripts, in order; afterwards the default script is used.
    void QueueProcess(FakeProcessScript script);
    void SetDefaultProcess(FakeProcessScript script);
    // Called after each Execute is recorded (on the calling thread).
    void SetOnExecute(std::function<void(const CommandletCall&)> onExecute);

    std::vector<CommandletCall> Calls() const;
    std::vector<std::string> ScriptPaths() const;

private:
    mutable std::mutex mutex_;
    std::deque<FakeProcessScript> queued_;
    FakeProcessScript default_;
    std::function<void(const CommandletCall&)> onExecute_;
    std::vector<CommandletCall> calls_;
};

} // namespace parlo::testing

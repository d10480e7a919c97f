/*
 * Execute takes the next queued script, or a copy of the default one, and records the call. It
 * hands back a FakeProcess that plays the script: ReadPipe returns the chunks in order, and
 * IsRunning answers true RunningPolls times before the exit code becomes readable.
 */
#include "EngineLayer/Testing/FakeCommandletLauncher.h"

#include "EngineLayer/Core/Files.h"

namespace parlo::testing
{

std::string FakeProcess::ReadPipe(double /*timeoutSeconds*/)
{
    std::lock_guard lock(mutex_);
    ++reads_;
    if (nextChunk_ < script_.OutputChunks.size())
    {
        return script_.OutputChunks[nextChunk_++];
    }
    return {};
}

bool FakeProcess::IsRunning()
{
    std::lock_guard lock(mutex_);
    // Each true answer uses up one poll. With RunningPolls 2 the answers are true, true, then
    // false for good.
    if (polls_ < script_.RunningPolls)
    {
        ++polls_;
        return true;
    }
    return false;
}

std::optional<int> FakeProcess::GetReturnCode()
{
    std::lock_guard lock(mutex_);
    // This shares its counter with IsRunning. With RunningPolls 2 it gives nothing until IsRunning
    // has answered true twice.
    if (polls_ < script_.RunningPolls || script_.bNoReturnCode)
    {
        return std::nullopt;
    }
    return script_.ExitCode;
}

size_t FakeProcess::ReadCalls() const
{
    std::lock_guard lock(mutex_);
    return reads_;
}

size_t FakeProcess::UnreadChunks() const
{
    std::lock_guard lock(mutex_);
    return script_.OutputChunks.size() - nextChunk_;
}

std::shared_ptr<IProcess> FakeCommandletLauncher::Execute(const std::string& scriptPath, bool useProjectFile)
{
    CommandletCall call;
    call.ScriptPath = scriptPath;
    call.bUseProjectFile = useProjectFile;
    // The script file is read before the lock is taken, and a missing file gives empty text.
    call.ScriptText = Files::LoadText(scriptPath).value_or(std::string());
    std::function<void(const CommandletCall&)> onExecute;
    {
        std::lock_guard lock(mutex_);
        FakeProcessScript script = default_;
        if (!queued_.empty())
        {
            script = std::move(queued_.front());
            queued_.pop_front();
        }
        // A script with bFailToStart still records the call, with a null Process, and Execute
        // returns null.
        if (!script.bFailToStart)
        {
            call.Process = std::make_shared<FakeProcess>(std::move(script));
        }
        calls_.push_back(call);
        onExecute = onExecute_;
    }
    // The callback is copied under the lock and called after the lock is released, so it may call
    // back into the launcher without deadlocking.
    if (onExecute)
    {
        onExecute(call);
    }
    return call.Process;
}

void FakeCommandletLauncher::QueueProcess(FakeProcessScript script)
{
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(script));
}

void FakeCommandletLauncher::SetDefaultProcess(FakeProcessScript script)
{
    std::lock_guard lock(mutex_);
    default_ = std::move(script);
}

void FakeCommandletLauncher::SetOnExecute(std::function<void(const CommandletCall&)> onExecute)
{
    std::lock_guard lock(mutex_);
    onExecute_ = std::move(onExecute);
}

std::vector<CommandletCall> FakeCommandletLauncher::Calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeCommandletLauncher::ScriptPaths() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const CommandletCall& call : calls_)
    {
        paths.push_back(call.ScriptPath);
    }
    return paths;
}

} // namespace parlo::testing

/*
 * Wraps a DiskFileSystem so that each call first goes through Record, which logs it and checks the
 * failure switches, and reaches the disk only when no switch fires. Switches and records share one
 * mutex. A switched failure returns its Status without touching the disk and is still recorded,
 * with bFailed set.
 */
#include "EngineLayer/Testing/RecordingFileSystem.h"

#include "EngineLayer/Headless/DiskFiles/DiskFileSystem.h"

namespace parlo::testing
{
namespace
{

// Size is checked first so the subtraction cannot wrap; an empty suffix matches every path.
bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "de/Game.archive" matches "/t/de/Game.archive" but not "/t/Game.archive".
RecordingFileSystem::PathPredicate EndingWith(std::string suffix)
{
    return [suffix = std::move(suffix)](const std::string& path) { return EndsWith(path, suffix); };
}

} // namespace

RecordingFileSystem::RecordingFileSystem() : disk_(std::make_unique<DiskFileSystem>()) {}

RecordingFileSystem::~RecordingFileSystem() = default;

void RecordingFileSystem::FailWhen(FileOp op, std::string pathSuffix, Status failure, FailTimes times)
{
    // The lock is taken in the predicate overload, so delegating does not lock twice.
    FailWhen(op, EndingWith(std::move(pathSuffix)), std::move(failure), times);
}

void RecordingFileSystem::FailWhen(FileOp op, PathPredicate matches, Status failure, FailTimes times)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The same Status is returned for every match, so its message does not name the operation's
    // path.
    switches_.push_back(
        {op, std::move(matches),
         [failure = std::move(failure)](const std::string&, const std::string&) { return failure; }, times});
}

void RecordingFileSystem::FailWhen(FileOp op, std::string pathSuffix, int errorNumber, FailTimes times)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The failure is built on each match from that operation's paths, passed to FileOpFailure.
    switches_.push_back({op, EndingWith(std::move(pathSuffix)),
                         [op, errorNumber](const std::string& path, const std::string& to)
                         { return FileOpFailure(op, errorNumber, path, to); },
                         times});
}

void RecordingFileSystem::ClearFailures()
{
    std::lock_guard<std::mutex> lock(mutex_);
    switches_.clear();
}

// A copy taken under the lock, so callers can read it while others record.
std::vector<RecordedFileOp> RecordingFileSystem::Operations() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

std::vector<std::string> RecordingFileSystem::Paths(FileOp op) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> paths;
    for (const RecordedFileOp& record : records_)
    {
        if (record.Op == op)
        {
            paths.push_back(record.Path);
        }
    }
    return paths;
}

void RecordingFileSystem::ClearRecords()
{
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
}

// The record is appended before the switches are searched, so switched failures are logged too. A
// switch matches on its op and on path, or on `to` when non-empty, so predicates never see an
// empty second path. The first match in insertion order wins.
Status RecordingFileSystem::Record(FileOp op, const std::string& path, const std::string& to)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The reference stays valid: nothing else is appended while the lock is held.
    RecordedFileOp& record = records_.emplace_back(RecordedFileOp{op, path, to, false});
    for (auto it = switches_.begin(); it != switches_.end(); ++it)
    {
        if (it->Op != op || !(it->Matches(path) || (!to.empty() && it->Matches(to))))
        {
            continue;
        }
        Status failure = it->Failure(path, to);
        if (it->Times == FailTimes::Once)
        {
            // Erased just before returning, so the iterator is not used after erase; later matches
            // fall to the next switch or the disk.
            switches_.erase(it);
        }
        record.bFailed = true;
        return failure;
    }
    return Status::Ok();
}

// Every wrapper records first, then forwards unchanged; errors the disk itself returns are not
// marked bFailed.
Result<std::vector<uint8_t>> RecordingFileSystem::ReadFile(const std::string& path)
{
    if (Status failure = Record(FileOp::Read, path); !failure.ok())
    {
        return failure;
    }
    return disk_->ReadFile(path);
}

Result<WriteOutcome> RecordingFileSystem::WriteFile(const std::string& path, std::span<const uint8_t> bytes,
                                                    const WriteOptions& options)
{
    if (Status failure = Record(FileOp::Write, path); !failure.ok())
    {
        return failure;
    }
    return disk_->WriteFile(path, bytes, options);
}

Status RecordingFileSystem::Rename(const std::string& from, const std::string& to)
{
    if (Status failure = Record(FileOp::Rename, from, to); !failure.ok())
    {
        return failure;
    }
    return disk_->Rename(from, to);
}

Status RecordingFileSystem::RemoveFile(const std::string& path)
{
    if (Status failure = Record(FileOp::Remove, path); !failure.ok())
    {
        return failure;
    }
    return disk_->RemoveFile(path);
}

Status RecordingFileSystem::RemoveTree(const std::string& path)
{
    if (Status failure = Record(FileOp::RemoveTree, path); !failure.ok())
    {
        return failure;
    }
    return disk_->RemoveTree(path);
}

Status RecordingFileSystem::MakeFolders(const std::string& path)
{
    if (Status failure = Record(FileOp::MakeFolders, path); !failure.ok())
    {
        return failure;
    }
    return disk_->MakeFolders(path);
}

// The folder is recorded as the path, so a suffix switch can match a folder name.
Result<std::vector<std::string>> RecordingFileSystem::ListFiles(const std::string& folder)
{
    if (Status failure = Record(FileOp::List, folder); !failure.ok())
    {
        return failure;
    }
    return disk_->ListFiles(folder);
}

Result<FileInfo> RecordingFileSystem::Stat(const std::string& path)
{
    if (Status failure = Record(FileOp::Stat, path); !failure.ok())
    {
        return failure;
    }
    return disk_->Stat(path);
}

Status RecordingFileSystem::CopyFile(const std::string& from, const std::string& to)
{
    if (Status failure = Record(FileOp::Copy, from, to); !failure.ok())
    {
        return failure;
    }
    return disk_->CopyFile(from, to);
}

Status RecordingFileSystem::LinkFile(const std::string& from, const std::string& to)
{
    if (Status failure = Record(FileOp::Link, from, to); !failure.ok())
    {
        return failure;
    }
    return disk_->LinkFile(from, to);
}

} // namespace parlo::testing

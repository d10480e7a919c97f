#pragma once

// The file-system port for tests: the real disk (tests use real temporary folders), with a record of
// every operation asked of it and failure switches that make chosen operations fail without touching
// the disk. A switch replaces the tricks a test would otherwise play to make the system refuse
// (a folder put where a file goes, a file removed behind the code's back, permissions taken away):
//
//     engine.FileSystem.FailWhen(FileOp::Write, "de/Game.archive", EACCES);
//         // the next writes of .../de/Game.archive fail: "Could not write <path>: Permission denied"
//     engine.FileSystem.FailWhen(FileOp::Read, "parlo_upload_tmp.bin", Status::NotFound("gone"),
//                                FailTimes::Once);
//     EXPECT_THAT(engine.FileSystem.Paths(FileOp::Write), Contains(EndsWith("Game.archive")));
//
// A switch matches an operation of its kind whose path (for rename, copy and link: either path) ends
// with the given suffix, or for which the given predicate holds; the first switch that matches
// decides. An operation that fails by a switch is recorded too. Thread-safe, as the port must be.

#include "EngineLayer/Core/FileSystem.h"

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace parlo
{
// For test failures: the operation's name rather than a number.
inline void PrintTo(FileOp op, std::ostream* out)
{
    *out << FileOpName(op);
}
} // namespace parlo

namespace parlo::testing
{

struct RecordedFileOp
{
    FileOp Op = FileOp::Read;
    std::string Path;
    std::string To;       // rename, copy and link: the second path; else empty
    bool bFailed = false; // made to fail by a switch
};

enum class FailTimes
{
    Once,   // the first matching operation fails, later ones do not
    Always, // every matching operation fails until ClearFailures
};

class RecordingFileSystem final : public IFileSystem
{
public:
    // Over the real disk.
    RecordingFileSystem();
    ~RecordingFileSystem() override;
    RecordingFileSystem(const RecordingFileSystem&) = delete;
    RecordingFileSystem& operator=(const RecordingFileSystem&) = delete;

    using PathPredicate = std::function<bool(const std::string& path)>;

    // Makes the matching operations fail with `failure`.
    void FailWhen(FileOp op, std::string pathSuffix, Status failure, FailTimes times = FailTimes::Always);
    void FailWhen(FileOp op, PathPredicate matches, Status failure, FailTimes times = FailTimes::Always);
    // Makes them fail as the system would with this error number, the message naming the operation's
    // own path (FileOpFailure): FailWhen(FileOp::Write, "x.txt", EACCES) gives "Could not write
    // <dir>/x.txt: Permission denied".
    void FailWhen(FileOp op, std::string pathSuffix, int errorNumber, FailTimes times = FailTimes::Always);
    void ClearFailures();

    // Every operation asked so far, in order.
    std::vector<RecordedFileOp> Operations() const;
    // The paths of the operations of one kind, in order.
    std::vector<std::string> Paths(FileOp op) const;
    void ClearRecords();

    using IFileSystem::WriteFile;
    Result<std::vector<uint8_t>> ReadFile(const std::string& path) override;
    Result<WriteOutcome> WriteFile(const std::string& path, std::span<const uint8_t> bytes,
                                   const WriteOptions& options) override;
    Status Rename(const std::string& from, const std::string& to) override;
    Status RemoveFile(const std::string& path) override;
    Status RemoveTree(const std::string& path) override;
    Status MakeFolders(const std::string& path) override;
    Result<std::vector<std::string>> ListFiles(const std::string& folder) override;
    Result<FileInfo> Stat(const std::string& path) override;
    Status CopyFile(const std::string& from, const std::string& to) override;
    Status LinkFile(const std::string& from, const std::string& to) override;

private:
    struct Switch
    {
        FileOp Op;
        PathPredicate Matches;
        // The failure to give for the operation's paths.
        std::function<Status(const std::string& path, const std::string& to)> Failure;
        FailTimes Times;
    };

    // Records the operation; the failure of the first switch that matches it, else ok.
    Status Record(FileOp op, const std::string& path, const std::string& to = std::string());

    std::unique_ptr<IFileSystem> disk_;
    mutable std::mutex mutex_;
    std::vector<Switch> switches_;
    std::vector<RecordedFileOp> records_;
};

} // namespace parlo::testing

#pragma once

// The file-system port on the local disk through the POSIX calls. It meets the whole contract of
// IFileSystem: a write goes to a temporary file beside its target (".tmp<pid>.<n>.<random>"), is
// flushed to the disk and renamed over the target, so a crash or a failure never leaves a half-written
// file; a failure's reason is the system's text for the error number (strerror). It holds no state;
// any thread may call it, and one object may serve a whole program.
//
// A library of its own (EnginePosixFiles), apart from the other headless adapters, so that the test
// fakes can wrap the real disk without linking what the programs need besides.

#include "EngineLayer/Core/FileSystem.h"

namespace parlo
{

class PosixFileSystem final : public IFileSystem
{
public:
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
};

} // namespace parlo

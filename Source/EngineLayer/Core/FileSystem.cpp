/*
 * Gives each file-port operation a printable name and a failure Status in the port's wording. It
 * also builds FileExists and FolderExists on the virtual Stat, so any implementation of the port
 * gets both.
 */
#include "EngineLayer/Core/FileSystem.h"

namespace parlo
{

std::string_view FileOpName(FileOp op)
{
    switch (op)
    {
    case FileOp::Read:
        return "read";
    case FileOp::Write:
        return "write";
    case FileOp::Rename:
        return "rename";
    case FileOp::Remove:
        return "remove";
    case FileOp::RemoveTree:
        return "remove tree";
    case FileOp::MakeFolders:
        return "make folders";
    case FileOp::List:
        return "list";
    case FileOp::Stat:
        return "stat";
    case FileOp::Copy:
        return "copy";
    case FileOp::Link:
        return "link";
    }
    // Reached only for a FileOp value that matches no enumerator, for example an integer cast into
    // the enum.
    return "unknown";
}

Status FileOpFailure(FileOp op, int errorNumber, std::string_view path, std::string_view to)
{
    switch (op)
    {
    case FileOp::Read:
        return Status::FromSystemError(errorNumber, "Could not read", path);
    case FileOp::Write:
        return Status::FromSystemError(errorNumber, "Could not write", path);
    case FileOp::Rename:
        return Status::FromSystemError(errorNumber, "Could not rename",
                                       std::string(path) + " to " + std::string(to));
    case FileOp::Remove:
    // Removing a tree uses the same wording as removing a single file.
    case FileOp::RemoveTree:
        return Status::FromSystemError(errorNumber, "Could not remove", path);
    case FileOp::MakeFolders:
        return Status::FromSystemError(errorNumber, "Could not make the folder", path);
    case FileOp::List:
        return Status::FromSystemError(errorNumber, "Could not list", path);
    case FileOp::Stat:
        return Status::FromSystemError(errorNumber, "Could not examine", path);
    case FileOp::Copy:
        return Status::FromSystemError(errorNumber, "Could not copy",
                                       std::string(path) + " to " + std::string(to));
    // Here `path` is the existing file and `to` is the new name, so the message names the new name
    // first, as LinkFile documents.
    case FileOp::Link:
        return Status::FromSystemError(errorNumber, "Could not link",
                                       std::string(to) + " to " + std::string(path));
    }
    return Status::FromSystemError(errorNumber, "Could not use", path);
}

bool IFileSystem::FileExists(const std::string& path)
{
    // A Stat failure (the system cannot tell) and Kind None both give false.
    const Result<FileInfo> info = Stat(path);
    return info && info->IsFile();
}

bool IFileSystem::FolderExists(const std::string& path)
{
    const Result<FileInfo> info = Stat(path);
    return info && info->IsFolder();
}

std::string_view FailureReason(const Status& failure)
{
    const std::string_view message = failure.message();
    // rfind takes the last ": ", so "Could not write a/b: Permission denied" gives "Permission
    // denied". A reason that itself contains ": " keeps only its final part.
    const size_t colon = message.rfind(": ");
    return colon == std::string_view::npos ? message : message.substr(colon + 2);
}

} // namespace parlo

/*
 * Checks path and handle arguments before any other system call. A path is copied only when it is
 * non-null and within platform::kMaxPathLength. A named file is then opened for reading, and a
 * handle is accepted only when it is valid.
 */
#include "ZipArchive/PathArgument.h"

#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/TextCodec.h"

namespace parlo::zip
{

bool TakePathArgument(const char16_t* path, std::u16string* out)
{
    if (path == nullptr)
    {
        return false;
    }
    // Counting stops one past the limit: a longer path is never scanned to its end.
    const size_t length = BoundedLength(path, platform::kMaxPathLength + 1);
    if (length > platform::kMaxPathLength)
    {
        return false;
    }
    out->assign(path, length);
    return true;
}

ZipResult OpenNamedFileArgument(const void* source, ZipFileHandle* file)
{
    std::u16string path;
    // TakePathArgument accepts an empty path, but it cannot name a file, so it is refused here.
    if (!TakePathArgument(static_cast<const char16_t*>(source), &path) || path.empty())
    {
        return ZipErrArgs;
    }
    *file = platform::OpenForRead(path);
    return platform::IsValidFile(*file) ? ZipOk : ZipErrNoFile;
}

ZipResult TakeHandleArgument(const void* source, ZipFileHandle* file)
{
    if (source == nullptr || !platform::IsValidFile(*static_cast<const ZipFileHandle*>(source)))
    {
        return ZipErrArgs;
    }
    *file = *static_cast<const ZipFileHandle*>(source);
    return ZipOk;
}

} // namespace parlo::zip

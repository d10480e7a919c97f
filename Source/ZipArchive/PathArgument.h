#pragma once

// File-system paths given by callers: an archive, a source file, an extraction folder or target. They
// may be as long as the system takes paths (platform::kMaxPathLength); member names keep their own,
// shorter limit (ZipMaxPath).

#include "ZipArchive/Platform/ZipPlatform.h"
#include "ZipArchive/ZipResult.h"

#include <string>

namespace parlo::zip
{

// Copies the zero-terminated path at `path` into `out`, as it is (an empty path too). False for a null
// path and for one longer than platform::kMaxPathLength; the operations refuse both with ZipErrArgs.
bool TakePathArgument(const char16_t* path, std::u16string* out);

// The two file locations a source can be given in, as the reader and the writer both take them.
// OpenNamedFileArgument opens the file a FileName location names for reading: ZipErrArgs for a null,
// empty or too long path, ZipErrNoFile when it cannot be opened. TakeHandleArgument takes the
// caller's handle a Handle location points at: ZipErrArgs when there is none or it is not valid.
ZipResult OpenNamedFileArgument(const void* source, ZipFileHandle* file);
ZipResult TakeHandleArgument(const void* source, ZipFileHandle* file);

} // namespace parlo::zip

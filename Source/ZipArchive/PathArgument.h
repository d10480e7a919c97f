#pragma once

// File-system paths given by callers: an archive, a source file, an extraction folder or target. They
// may be as long as the system takes paths (platform::kMaxPathLength); member names keep their own,
// shorter limit (ZipMaxPath).

#include <string>

namespace parlo::zip
{

// Copies the zero-terminated path at `path` into `out`, as it is (an empty path too). False for a null
// path and for one longer than platform::kMaxPathLength; the operations refuse both with ZipErrArgs.
bool TakePathArgument(const char16_t* path, std::u16string* out);

} // namespace parlo::zip

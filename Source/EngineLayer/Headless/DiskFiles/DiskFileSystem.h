#pragma once

// The file-system adapter of the system the program is built for: tests and programs that work on
// the real disk name this one, so that the same source builds for Linux and for Windows.
#ifdef _WIN32
#include "EngineLayer/Headless/WindowsFiles/WindowsFileSystem.h"
#else
#include "EngineLayer/Headless/PosixFiles/PosixFileSystem.h"
#endif

namespace parlo
{
#ifdef _WIN32
using DiskFileSystem = WindowsFileSystem;
#else
using DiskFileSystem = PosixFileSystem;
#endif
} // namespace parlo

#pragma once

// Temporary folders for tests: a fresh folder under the system's temporary directory, removed with
// everything in it when the object is destroyed; and a temporary project laid out as the engine
// lays one out (a .uproject file and its Config folder).

#include "EngineLayer/Core/Paths.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::testing
{

class TempDir
{
public:
    TempDir(); // aborts the test program when no folder can be made
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, absolute, ending in '/'.
    const std::string& Path() const { return path_; }
    // Path() + relative.
    std::string File(std::string_view relative) const;
    // Writes a file below the folder (making parent folders); returns its full path.
    std::string Write(std::string_view relative, std::string_view content) const;
    std::string WriteBytes(std::string_view relative, const std::vector<uint8_t>& bytes) const;
    // The file's bytes as a string ("" when missing).
    std::string Read(std::string_view relative) const;

private:
    std::string path_;
};

// Removes a folder with everything in it, the files a test made read-only too (Windows refuses to
// remove those). Errors are ignored: it is cleaning up.
void RemoveTestTree(const std::string& folder);

class TempProject : public TempDir
{
public:
    // Makes <dir>/<name>.uproject (a minimal engine 4.26 project file) and <dir>/Config/.
    explicit TempProject(std::string name = "SampleGame");

    const std::string& Name() const { return name_; }
    // The project's paths, without an engine unless `engineDir` is given.
    ProjectPaths Paths(std::string_view engineDir = {}) const;

private:
    std::string name_;
};

// The shared fixtures folder (real engine files) or "" when it is not there; tests GTEST_SKIP then.
std::string FixturesDir();

} // namespace parlo::testing

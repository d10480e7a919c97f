/*
 * Resolves which program runs the GatherText commandlet and with which argument vector, then
 * starts it through the injected process launcher. With an engine configured, the editor
 * command-line binary under the engine folder is run. Without one, this program's own executable
 * is run with "commandlet" as its first argument. Path helpers turn UTF-8 text into filesystem
 * paths and back in '/' form. FindEngineFolder and EditorCommandLineBinary both accept either the
 * Engine folder or the installation folder above it.
 */
#include "EngineLayer/Headless/HeadlessCommandletLauncher.h"

#include "EngineLayer/Core/Utf8Path.h"
#include "EngineLayer/Core/Log.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include "EngineLayer/Core/PlatformWindows.h"

#include <windows.h>
#endif

namespace parlo
{
namespace
{

LogCategory LogCommandlet("LogLocalizationCommandlet", LogVerbosity::Log);

// Relative to the Engine folder; chosen at compile time for the build's platform.
const char* PlatformBinary()
{
#if defined(_WIN32)
    return "Binaries/Win64/UE4Editor-Cmd.exe";
#elif defined(__APPLE__)
    return "Binaries/Mac/UE4Editor.app/Contents/MacOS/UE4Editor";
#else
    return "Binaries/Linux/UE4Editor";
#endif
}

// UTF-8 paths in and out, in '/' form on every system.

} // namespace

std::string EditorCommandLineBinary(const std::string& engineDir)
{
    namespace fs = std::filesystem;
    const fs::path dir = Utf8Path(engineDir);
    std::error_code ec;
    // The configured folder is the engine's "Engine" folder; an installation folder that holds one
    // is accepted too.
    if (!fs::is_directory(dir / "Binaries", ec) && fs::is_directory(dir / "Engine" / "Binaries", ec))
    {
        // Only when `dir` lacks Binaries but `dir/Engine` has it: "/opt/UE" with
        // "/opt/UE/Engine/Binaries" gives "/opt/UE/Engine/Binaries/Linux/UE4Editor".
        return Utf8PathText(dir / "Engine" / PlatformBinary());
    }
    // A failed directory check counts as false, so `dir` itself is used even when neither folder
    // exists.
    return Utf8PathText(dir / PlatformBinary());
}

std::optional<std::string> FindEngineFolder(const std::string& dir, std::vector<std::string>& tried)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The path is made absolute and normalized, so entries added to `tried` and the returned
    // folder are absolute.
    const fs::path given = fs::absolute(Utf8Path(dir), ec).lexically_normal();
    // `given` is checked first, so a folder holding the binary itself wins over its Engine
    // subfolder.
    for (const fs::path& folder : {given, given / "Engine"})
    {
        const fs::path binary = folder / PlatformBinary();
        // Each candidate is appended before its check, so a miss adds two entries; `tried` is
        // never cleared.
        tried.push_back(Utf8PathText(binary));
        if (fs::is_regular_file(binary, ec))
        {
            std::string found = Utf8PathText(folder);
            // The trailing '/' is added only when missing, so callers can append file names
            // directly.
            if (found.empty() || found.back() != '/')
            {
                found += '/';
            }
            return found;
        }
    }
    return std::nullopt;
}

std::string CurrentExecutablePath()
{
#if defined(_WIN32)
    // The buffer starts at MAX_PATH and doubles while the result fills it.
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
        {
            return {};
        }
        // A result shorter than the buffer is complete; a result equal to its size was truncated.
        if (length < path.size())
        {
            path.resize(length);
            break;
        }
        // The buffer doubles from 260 up to 33280; still truncated there, the path is given up as
        // "".
        if (path.size() >= 32768)
        {
            return {};
        }
        path.resize(path.size() * 2); // cut short: the buffer was too small
    }
    // A long path comes back with the "\\?\" prefix, which the '/' form does not carry.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
    {
        // "\\?\UNC\server\share" becomes "\\server\share", and after the slash swap
        // "//server/share".
        path = L"\\\\" + path.substr(8);
    }
    else if (path.rfind(L"\\\\?\\", 0) == 0)
    {
        // Drops the four-character "\\?\" prefix, leaving a drive path.
        path = path.substr(4);
    }
    std::string utf8 = windows::Utf8(path);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    return utf8;
#else
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Any read error yields "", which Execute then reports as NotFound.
    return ec ? std::string() : self.string();
#endif
}

// An empty `selfProgram` is resolved once here, so every later Program() call sees the same path.
HeadlessCommandletLauncher::HeadlessCommandletLauncher(IProcessLauncher& launcher, ProjectPaths paths,
                                                       std::string selfProgram)
    : launcher_(launcher), paths_(std::move(paths)),
      selfProgram_(selfProgram.empty() ? CurrentExecutablePath() : std::move(selfProgram))
{
}

std::string HeadlessCommandletLauncher::Program() const
{
    return paths_.HasEngine() ? EditorCommandLineBinary(paths_.EngineDir) : selfProgram_;
}

std::vector<std::string> HeadlessCommandletLauncher::Arguments(const std::string& scriptPath,
                                                               bool useProjectFile) const
{
    std::vector<std::string> arguments;
    if (!paths_.HasEngine())
    {
        // "commandlet" must come first, ahead of the project file, for the built-in runner.
        arguments.push_back("commandlet");
    }
    if (useProjectFile)
    {
        arguments.push_back(paths_.ProjectFilePath);
    }
    // Each argument is one element in a fixed order, so paths with spaces need no quoting.
    arguments.push_back("-run=GatherText");
    arguments.push_back("-config=" + scriptPath);
    arguments.push_back("-unattended");
    arguments.push_back("-nopause");
    arguments.push_back("-EnableSCC");
    arguments.push_back("-DisableSCCSubmit");
    return arguments;
}

std::shared_ptr<IProcess> HeadlessCommandletLauncher::Execute(const std::string& scriptPath,
                                                              bool useProjectFile)
{
    const std::string program = Program();
    // An unknown own path becomes NotFound without calling the launcher, so it takes the same
    // warning path as a failed start.
    Result<std::unique_ptr<IProcess>> process =
        program.empty()
            ? Result<std::unique_ptr<IProcess>>(Status::NotFound("the parlo program's own path is unknown"))
            : launcher_.Start(program, Arguments(scriptPath, useProjectFile));
    if (!process)
    {
        LogF(LogCommandlet, LogVerbosity::Warning, "The commandlet for %s could not be started: %s",
             scriptPath.c_str(), process.status().message().c_str());
        return nullptr;
    }
    return std::move(*process);
}

} // namespace parlo

// parlo: the headless editor host. It runs the plugin module the way the editor would, for users
// and build pipelines, and offers the tools around it as sub-commands.

#include "Programs/parlo/Commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include "EngineLayer/Core/PlatformWindows.h"

#include <windows.h>

#include <string>
#include <vector>
#else
#include <malloc.h>
#endif

namespace parlo::cli
{
namespace
{

const Command kCommands[] = {
    // Each sub-command adds its row here.
    {"translate", "translate the project's localization (one press of the button)", RunTranslate},
    {"report", "print the report of the last translation run (or of another)", RunReport},
    {"settings", "show or change the plugin's settings", RunSettings},
    {"menus", "list the plugin's menu entries, toolbar button and command", RunMenus},
    {"manifest-keys", "print the Game manifest's text keys", RunManifestKeys},
    {"zip", "create, list, extract or test a ZIP archive", RunZip},
    {"commandlet", "run a localization script with the built-in commandlets", RunCommandlet},
    {"restore", "list the localization backups or put one back", RunRestore},
    {nullptr, nullptr, nullptr},
};

void PrintUsage(std::FILE* out)
{
    std::fprintf(out, "usage: parlo <command> [options]\n\ncommands:\n");
    for (const Command& c : kCommands)
    {
        if (c.name != nullptr)
        {
            std::fprintf(out, "  %-14s %s\n", c.name, c.summary);
        }
    }
    std::fprintf(out, "\n'parlo <command> --help' describes a command.\n");
}

int Run(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0)
    {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command& c : kCommands)
    {
        if (c.name != nullptr && std::strcmp(c.name, argv[1]) == 0)
        {
            return c.run(Args(argv + 2, argv + argc));
        }
    }
    std::fprintf(stderr, "parlo: unknown command '%s'\n\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}

} // namespace
} // namespace parlo::cli

#ifdef _WIN32

namespace
{

UINT gConsoleOutputCodePage = 0;
DWORD gErrorConsoleMode = 0;

void RestoreConsoleOutputCodePage()
{
    ::SetConsoleOutputCP(gConsoleOutputCodePage);
}

void RestoreErrorConsoleMode()
{
    ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), gErrorConsoleMode);
}

} // namespace

// The arguments arrive in UTF-16 and are made UTF-8, as every path and text is inside parlo. The
// console is switched to UTF-8 output and to following escape sequences while parlo runs (and back
// when it ends), so that project paths and messages with non-ASCII characters show as they are.
int wmain(int argc, wchar_t** wargv)
{
    gConsoleOutputCodePage = ::GetConsoleOutputCP();
    if (gConsoleOutputCodePage != 0 && gConsoleOutputCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
    {
        std::atexit(RestoreConsoleOutputCodePage);
    }
    // The progress bars redraw their line with the terminal's escape sequences, which a Windows
    // console follows once asked to; where it cannot (before Windows 10), no bars are drawn.
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (::GetConsoleMode(error, &gErrorConsoleMode) &&
        (gErrorConsoleMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
        ::SetConsoleMode(error, gErrorConsoleMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
    {
        std::atexit(RestoreErrorConsoleMode);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
    {
        arguments.push_back(parlo::windows::Utf8(wargv[i]));
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments)
    {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return parlo::cli::Run(argc, argv.data());
}

#else

int main(int argc, char** argv)
{
    // A run holds buffers the size of the whole localization for a moment (the upload, the service's
    // reply). Served from mapped memory, they go back to the system when freed; without a fixed
    // threshold the allocator raises it after the first such free and keeps the later ones resident.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    return parlo::cli::Run(argc, argv);
}

#endif

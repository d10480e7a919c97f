// parloArgvRecorder: the child process of the Windows process tests (and a stand-in editor binary).
//
// By default it writes the argument vector its runtime split from its command line, argv[0]
// included, one element a line in UTF-8, with "\" written "\\", a line feed "\n" and a carriage
// return "\r", and exits with 0. A first argument that starts with "parlo-recorder:" asks for
// something else:
//   parlo-recorder:print <out> <err> <code>     writes <out> to standard output, then <err> to standard
//                                               error, and exits with <code>
//   parlo-recorder:bulk <bytes>                 writes that many "x" to standard output
//   parlo-recorder:pause <first> <ms> <second>  writes <first>, sleeps, writes <second>
//   parlo-recorder:pid-sleep <ms>               writes its process id and a line feed, then sleeps
//   parlo-recorder:read-input                   reads its standard input to the end and writes
//                                               "read <n> bytes"
//   parlo-recorder:spawn <go-file> return|terminate
//       starts "parlo-recorder:pid-sleep 300000" (itself) through a WindowsProcessLauncher whose
//       children end with it, passes on the line the child writes, waits for <go-file> to exist,
//       then returns from main or has the system terminate it at once.

#include "EngineLayer/Core/PlatformWindows.h"
#include "EngineLayer/Headless/WindowsProcessLauncher.h"

#include <windows.h>

#include <string>
#include <vector>

namespace
{

void Write(DWORD stream, const std::string& text)
{
    const HANDLE handle = ::GetStdHandle(stream);
    size_t done = 0;
    while (done < text.size())
    {
        DWORD written = 0;
        if (!::WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr))
        {
            ::ExitProcess(120);
        }
        done += written;
    }
}

std::string Escaped(const std::string& argument)
{
    std::string line;
    for (const char c : argument)
    {
        switch (c)
        {
        case '\\': line += "\\\\"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        default: line += c;
        }
    }
    return line;
}

std::wstring OwnPath()
{
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

int Spawn(const std::vector<std::string>& args)
{
    if (args.size() != 4)
    {
        return 121;
    }
    parlo::WindowsProcessLauncher launcher(parlo::WindowsProcessOptions{true});
    auto started = launcher.Start(parlo::windows::Utf8(OwnPath()), {"parlo-recorder:pid-sleep", "300000"});
    if (!started)
    {
        Write(STD_ERROR_HANDLE, started.status().ToString() + "\n");
        return 122;
    }
    std::unique_ptr<parlo::IProcess> child = std::move(*started);
    std::string line;
    while (line.find('\n') == std::string::npos && (child->IsRunning() || !line.empty()))
    {
        line += child->ReadPipe(5.0);
    }
    Write(STD_OUTPUT_HANDLE, line);
    const std::wstring goFile = parlo::windows::Wide(args[2]);
    for (int waited = 0; ::GetFileAttributesW(goFile.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 10)
    {
        if (waited > 60000)
        {
            return 123;
        }
        ::Sleep(10);
    }
    if (args[3] == "terminate")
    {
        ::TerminateProcess(::GetCurrentProcess(), 9);
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
    {
        args.push_back(parlo::windows::Utf8(argv[i]));
    }
    const std::string action = args.size() > 1 ? args[1] : std::string();
    if (action == "parlo-recorder:print" && args.size() == 5)
    {
        Write(STD_OUTPUT_HANDLE, args[2]);
        Write(STD_ERROR_HANDLE, args[3]);
        return std::stoi(args[4]);
    }
    if (action == "parlo-recorder:bulk" && args.size() == 3)
    {
        Write(STD_OUTPUT_HANDLE, std::string(std::stoul(args[2]), 'x'));
        return 0;
    }
    if (action == "parlo-recorder:pause" && args.size() == 5)
    {
        Write(STD_OUTPUT_HANDLE, args[2]);
        ::Sleep(static_cast<DWORD>(std::stoul(args[3])));
        Write(STD_OUTPUT_HANDLE, args[4]);
        return 0;
    }
    if (action == "parlo-recorder:pid-sleep" && args.size() == 3)
    {
        Write(STD_OUTPUT_HANDLE, std::to_string(::GetCurrentProcessId()) + "\n");
        ::Sleep(static_cast<DWORD>(std::stoul(args[2])));
        return 0;
    }
    if (action == "parlo-recorder:read-input" && args.size() == 2)
    {
        size_t total = 0;
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0)
        {
            total += got;
        }
        Write(STD_OUTPUT_HANDLE, "read " + std::to_string(total) + " bytes");
        return 0;
    }
    if (action == "parlo-recorder:spawn")
    {
        return Spawn(args);
    }
    if (action.rfind("parlo-recorder:", 0) == 0)
    {
        Write(STD_ERROR_HANDLE, "parloArgvRecorder: unknown request or wrong arguments: " + action + "\n");
        return 2;
    }
    std::string lines;
    for (const std::string& argument : args)
    {
        lines += Escaped(argument) + "\n";
    }
    Write(STD_OUTPUT_HANDLE, lines);
    return 0;
}

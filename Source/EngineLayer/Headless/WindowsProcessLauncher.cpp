#include "EngineLayer/Headless/WindowsProcessLauncher.h"

#include "EngineLayer/Core/PlatformWindows.h"
#include "EngineLayer/Headless/WindowsProcessLauncherQuoting.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace parlo
{

// The job every child of a launcher runs in, and the children that may still run: what TerminateAll
// reaches and counts. Shared with the process objects, so that a job made to kill on close closes
// only once nobody here can see its children any more (or when this program ends).
struct WindowsProcessRegistry
{
    HANDLE Job = nullptr;
    std::mutex Mutex;
    std::vector<HANDLE> Children; // this registry's own handles to the children started

    ~WindowsProcessRegistry()
    {
        for (HANDLE child : Children)
        {
            ::CloseHandle(child);
        }
        if (Job != nullptr)
        {
            ::CloseHandle(Job);
        }
    }

    // Under Mutex: forgets the children that have ended.
    void ForgetEnded()
    {
        std::erase_if(Children,
                      [](HANDLE child)
                      {
                          if (::WaitForSingleObject(child, 0) == WAIT_TIMEOUT)
                          {
                              return false;
                          }
                          ::CloseHandle(child);
                          return true;
                      });
    }
};

namespace
{

class WindowsProcess : public IProcess
{
public:
    WindowsProcess(HANDLE process, HANDLE readPipe, std::shared_ptr<WindowsProcessRegistry> registry)
        : process_(process), pipe_(readPipe), registry_(std::move(registry))
    {
    }

    ~WindowsProcess() override
    {
        // A child still running is left to run (as the engine leaves a process whose handle is
        // closed); the job ends it with this program when the launcher was made so.
        CloseRead();
        ::CloseHandle(process_);
    }

    std::string ReadPipe(double timeoutSeconds) override
    {
        using Clock = std::chrono::steady_clock;
        if (pipe_ == nullptr)
        {
            return {};
        }
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(std::max(timeoutSeconds, 0.0)));
        // An anonymous pipe cannot be waited on with a timeout: it is looked into until output is
        // there, the writers have all gone, or the time is up.
        auto pause = std::chrono::milliseconds(1);
        for (;;)
        {
            DWORD available = 0;
            if (!::PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr))
            {
                CloseRead(); // ERROR_BROKEN_PIPE: every writer has gone and nothing is left
                return {};
            }
            if (available > 0)
            {
                std::string buffer(std::min<DWORD>(available, 65536), '\0');
                DWORD got = 0;
                if (!::ReadFile(pipe_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) || got == 0)
                {
                    CloseRead();
                    return {};
                }
                buffer.resize(got);
                return buffer;
            }
            const auto now = Clock::now();
            if (now >= deadline)
            {
                return {};
            }
            std::this_thread::sleep_for(
                std::min<Clock::duration>(pause, std::chrono::duration_cast<Clock::duration>(deadline - now)));
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
        }
    }

    bool IsRunning() override { return ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

    std::optional<int> GetReturnCode() override
    {
        DWORD code = 0;
        if (IsRunning() || !::GetExitCodeProcess(process_, &code))
        {
            return std::nullopt;
        }
        // A crash's exception code (0xC0000005) reads as a negative number, as in the engine.
        return static_cast<int>(code);
    }

private:
    void CloseRead()
    {
        if (pipe_ != nullptr)
        {
            ::CloseHandle(pipe_);
            pipe_ = nullptr;
        }
    }

    HANDLE process_;
    HANDLE pipe_;
    std::shared_ptr<WindowsProcessRegistry> registry_;
};

// Only one Start at a time has inheritable handles open, so that no child inherits another's pipe
// where the system does not honour the list of handles to inherit.
std::mutex InheritableHandles;

// Owns a handle until released.
struct HandleGuard
{
    HANDLE Handle = nullptr;
    ~HandleGuard()
    {
        if (Handle != nullptr && Handle != INVALID_HANDLE_VALUE)
        {
            ::CloseHandle(Handle);
        }
    }
    HANDLE Release() { return std::exchange(Handle, nullptr); }
};

// A program that asks for an administrator's rights (MinGW's headers lack the name).
constexpr DWORD ErrorElevationRequired = 740;

// Why `executable` could not be started: "<executable>: <the system's reason>".
Status StartFailure(DWORD error, const std::string& executable)
{
    Status status = windows::FromWindowsError(error, executable, "");
    std::string message = status.message();
    // Some of the system's texts name their file as "%1" (not a valid Win32 application).
    if (const size_t insert = message.find("%1"); insert != std::string::npos)
    {
        message.replace(insert, 2, "the file");
    }
    if (error == ErrorElevationRequired || status.IsPermissionDenied())
    {
        return Status::PermissionDenied(std::move(message));
    }
    return status.IsNotFound() ? Status::NotFound(std::move(message)) : Status::IoError(std::move(message));
}

bool HasExtension(std::wstring_view path)
{
    const size_t name = path.find_last_of(L"\\/:");
    const size_t dot = path.rfind(L'.');
    return dot != std::wstring_view::npos && (name == std::wstring_view::npos || dot > name);
}

bool EndsWithNoCase(std::wstring_view text, std::wstring_view end)
{
    return text.size() >= end.size() &&
           ::CompareStringOrdinal(text.data() + (text.size() - end.size()), static_cast<int>(end.size()), end.data(),
                                  static_cast<int>(end.size()), TRUE) == CSTR_EQUAL;
}

// The file at `path`, or at `path` + ".exe" when `path` has no extension: 0 and the full path, else
// the system's error for the path as given.
DWORD FindProgramFile(const std::wstring& path, std::wstring& found)
{
    std::vector<std::wstring> candidates = {path};
    if (!HasExtension(path))
    {
        candidates.push_back(path + L".exe");
    }
    DWORD firstError = 0;
    for (const std::wstring& candidate : candidates)
    {
        const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
        {
            firstError = firstError != 0 ? firstError : ::GetLastError();
            continue;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            firstError = firstError != 0 ? firstError : ERROR_ACCESS_DENIED; // as running a folder fails
            continue;
        }
        const DWORD needed = ::GetFullPathNameW(candidate.c_str(), 0, nullptr, nullptr);
        std::wstring full(needed, L'\0');
        const DWORD length = needed == 0 ? 0 : ::GetFullPathNameW(candidate.c_str(), needed, full.data(), nullptr);
        if (length == 0 || length >= needed)
        {
            return ::GetLastError() != 0 ? ::GetLastError() : ERROR_INVALID_NAME;
        }
        full.resize(length);
        found = std::move(full);
        return 0;
    }
    return firstError != 0 ? firstError : ERROR_FILE_NOT_FOUND;
}

// The program a name stands for: a path as it is, a bare name looked up in the folders of PATH (not
// in the current folder, which CreateProcess would search first). The system's error when there is
// no such program.
DWORD ResolveProgram(const std::string& executable, std::wstring& program)
{
    std::wstring name = windows::Wide(executable);
    std::replace(name.begin(), name.end(), L'/', L'\\');
    if (name.find_first_of(L"\\:") != std::wstring::npos)
    {
        return FindProgramFile(name, program);
    }
    const DWORD needed = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring folders(needed, L'\0');
    folders.resize(needed == 0 ? 0 : ::GetEnvironmentVariableW(L"PATH", folders.data(), needed));
    size_t start = 0;
    while (start < folders.size())
    {
        const size_t end = std::min(folders.find(L';', start), folders.size());
        std::wstring folder = folders.substr(start, end - start);
        start = end + 1;
        std::erase(folder, L'"');
        if (folder.empty())
        {
            continue;
        }
        if (folder.back() != L'\\' && folder.back() != L'/')
        {
            folder += L'\\';
        }
        if (FindProgramFile(folder + name, program) == 0)
        {
            return 0;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// Starts `program` suspended with `commandLine`, its standard output and error on `output` and its
// input on `input`, which are made inheritable for that moment and passed as the only handles to
// inherit. 0 or the system's error.
DWORD CreateSuspended(const std::wstring& program, std::wstring& commandLine, HANDLE input, HANDLE output,
                      PROCESS_INFORMATION& info)
{
    std::lock_guard lock(InheritableHandles);
    if (!::SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
        !::SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
    {
        return ::GetLastError();
    }

    HANDLE inherited[2] = {input, output};
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBytes(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    const bool bList = listSize > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                       ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                   sizeof inherited, nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = bList ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = output;
    startup.lpAttributeList = bList ? list : nullptr;
    // No console window: the output goes to the pipe, and a Ctrl-C on this program's console
    // reaches this program only, which decides what to stop.
    const DWORD flags =
        CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (bList ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL created = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                          nullptr, &startup.StartupInfo, &info);
    const DWORD error = created ? 0 : ::GetLastError();
    if (bList)
    {
        ::DeleteProcThreadAttributeList(list);
    }
    ::SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    return error;
}

} // namespace

WindowsProcessLauncher::WindowsProcessLauncher(WindowsProcessOptions options)
    : registry_(std::make_shared<WindowsProcessRegistry>())
{
    // Not inheritable, so that only this program holds the job: when it ends, the job closes.
    registry_->Job = ::CreateJobObjectW(nullptr, nullptr);
    if (registry_->Job != nullptr && options.bEndsWithParent)
    {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(registry_->Job, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        {
            ::CloseHandle(registry_->Job);
            registry_->Job = nullptr; // Start reports it
        }
    }
}

WindowsProcessLauncher::~WindowsProcessLauncher() = default;

Result<std::unique_ptr<IProcess>> WindowsProcessLauncher::Start(const std::string& executable,
                                                                const std::vector<std::string>& arguments)
{
    if (executable.empty())
    {
        return Status::InvalidArgument("no program to start");
    }
    if (executable.find('"') != std::string::npos || executable.find('\0') != std::string::npos)
    {
        return Status::InvalidArgument(executable + ": not a program name");
    }
    for (const std::string& argument : arguments)
    {
        if (argument.find('\0') != std::string::npos)
        {
            return Status::InvalidArgument(executable + ": an argument holds a NUL character");
        }
    }
    if (registry_->Job == nullptr)
    {
        return Status::IoError(executable + ": no job object to run it in");
    }
    std::wstring program;
    if (const DWORD error = ResolveProgram(executable, program); error != 0)
    {
        return StartFailure(error, executable);
    }
    // CreateProcess runs these through cmd.exe, whose own rules would interpret the arguments.
    if (EndsWithNoCase(program, L".bat") || EndsWithNoCase(program, L".cmd"))
    {
        return Status::InvalidArgument(executable + ": a batch file runs only through cmd.exe, which would "
                                                    "interpret its arguments");
    }

    std::string argv0 = executable;
    std::replace(argv0.begin(), argv0.end(), '/', '\\');
    std::wstring commandLine = windows::Wide(QuoteWindowsCommandLine(argv0, arguments));

    HandleGuard read;
    HandleGuard write;
    if (!::CreatePipe(&read.Handle, &write.Handle, nullptr, 65536))
    {
        return windows::FromWindowsError(::GetLastError(), "cannot make a pipe", "");
    }
    HandleGuard input{::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (input.Handle == INVALID_HANDLE_VALUE)
    {
        return windows::FromWindowsError(::GetLastError(), "cannot open", "NUL");
    }

    PROCESS_INFORMATION info{};
    if (const DWORD error = CreateSuspended(program, commandLine, input.Handle, write.Handle, info); error != 0)
    {
        return StartFailure(error, executable);
    }
    HandleGuard process{info.hProcess};
    HandleGuard thread{info.hThread};
    // The child may start nothing before it is in the job: it runs only once assigned.
    if (!::AssignProcessToJobObject(registry_->Job, process.Handle))
    {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(process.Handle, 1);
        return Status::IoError(executable + ": cannot run it in a job object: " + windows::ErrorText(error));
    }
    if (::ResumeThread(thread.Handle) == static_cast<DWORD>(-1))
    {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(process.Handle, 1);
        return StartFailure(error, executable);
    }

    HANDLE registered = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), process.Handle, ::GetCurrentProcess(), &registered, 0, FALSE,
                          DUPLICATE_SAME_ACCESS))
    {
        std::lock_guard lock(registry_->Mutex);
        registry_->ForgetEnded();
        registry_->Children.push_back(registered);
    }
    return std::unique_ptr<IProcess>(std::make_unique<WindowsProcess>(process.Release(), read.Release(), registry_));
}

int WindowsProcessLauncher::TerminateAll(unsigned exitCode)
{
    std::lock_guard lock(registry_->Mutex);
    registry_->ForgetEnded();
    const int running = static_cast<int>(registry_->Children.size());
    if (registry_->Job != nullptr)
    {
        ::TerminateJobObject(registry_->Job, exitCode);
    }
    return running;
}

} // namespace parlo

/*
 * Builds a fixed run report for the tests of parlo report and its page, and runs any program with
 * its standard output and standard error captured in separate files of a work folder.
 * SmallRunReport parses a literal report and then appends the entry whose texts are kHostileText.
 * RunProgram forks and makes the child the leader of its own process group. After the child ends,
 * or is killed at the deadline, the whole group is killed, so processes the program started do not
 * remain. ParloProgram gives the path of the built parlo, for use with RunProgram.
 */
#include "Programs/parlo/Testing/ReportTestSupport.h"

#include "Programs/parlo/Testing/ProgramRuns.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace parlo::testing
{

// Closes a script element, opens a new one, and adds an image with an onerror handler. Each part
// sets a different value ('script' or 'img') on document.body.dataset.injected, so a page test can
// tell from that attribute whether any part ran instead of being shown as text.
const char* const kHostileText = "</script><script>document.body.dataset.injected='script'</script>"
                                 "<img src=x onerror=\"document.body.dataset.injected='img'\">";

nlohmann::json SmallRunReport()
{
    // The counts agree with the entries. de has one new, one changed and one rejected entry. fr's
    // New of 2 counts Options and the entry appended below, and fr's FilesNotWritten of 1 is the
    // read-only archive. ExitStatus 8 matches the failed CompileText step.
    nlohmann::json report = nlohmann::json::parse(R"({
      "FormatVersion": 1, "Run": 48213, "Started": "2026-12-13T10:15:00Z", "Ended": "2026-12-13T10:15:42Z",
      "Project": "/home/dev/SampleGame", "Host": "http://127.0.0.1:8080", "Provider": "DeepL",
      "TranslateAll": false, "Outcome": "completed", "ExitStatus": 8,
      "Steps": [
        {"Name": "GatherText", "Target": "Game", "Seconds": 1.25, "Succeeded": true},
        {"Name": "Pack", "Target": "", "Seconds": 0.1, "Succeeded": true},
        {"Name": "CompileText", "Target": "Game", "Seconds": 0.5, "Succeeded": false}
      ],
      "Sent": [
        {"Target": "Game", "Culture": "de", "Entries": 3, "Words": 5, "Characters": 1552},
        {"Target": "Game", "Culture": "fr", "Entries": 2, "Words": 4, "Characters": 30}
      ],
      "Cultures": [
        {"Target": "Game", "Culture": "de", "New": 1, "Changed": 1, "Unchanged": 40, "Kept": 6, "Rejected": 1,
         "FilesNotWritten": 0},
        {"Target": "Game", "Culture": "fr", "New": 2, "Changed": 0, "Unchanged": 41, "Kept": 0, "Rejected": 0,
         "FilesNotWritten": 1}
      ],
      "Entries": [
        {"Target": "Game", "Culture": "de", "Namespace": "Menu", "Key": "Start", "Source": "Start {0}",
         "Before": "", "After": "Starte {0}", "Status": "new", "Reason": "", "MayOverflow": false},
        {"Target": "Game", "Culture": "de", "Namespace": "Menu", "Key": "Quit", "Source": "Quit",
         "Before": "Beenden", "After": "Spiel beenden", "Status": "changed", "Reason": "", "MayOverflow": false},
        {"Target": "Game", "Culture": "de", "Namespace": "Hud", "Key": "Score", "Source": "Score: {Score}",
         "Before": "", "After": "Punkte: {Punkte}", "Status": "rejected",
         "Reason": "the translation drops the format argument {Score}", "MayOverflow": false},
        {"Target": "Game", "Culture": "fr", "Namespace": "Menu", "Key": "Options", "Source": "Options",
         "Before": "", "After": "Param\u00e8tres du jeu", "Status": "new", "Reason": "", "MayOverflow": true}
      ],
      "FilesNotWritten": [{"Path": "Game/fr/Game.archive", "Reason": "the file is read-only"}]
    })");
    // Appended as a JSON object instead of being written into the literal, so the markup needs no
    // JSON escaping and is exactly the string the tests compare against.
    report["Entries"].push_back({{"Target", "Game"},
                                 {"Culture", "fr"},
                                 {"Namespace", "Hostile"},
                                 {"Key", kHostileText},
                                 {"Source", kHostileText},
                                 {"Before", ""},
                                 {"After", kHostileText},
                                 {"Status", "new"},
                                 {"Reason", ""},
                                 {"MayOverflow", false}});
    return report;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const std::vector<std::string>& environment,
                         int timeoutSeconds)
{
    // The names are fixed, so a second run in the same workDir truncates the previous run's files.
    const std::string outFile = workDir + "/program.stdout";
    const std::string errFile = workDir + "/program.stderr";
    // Same layout as execv needs: argv[0] is the program, and the list ends with a null pointer.
    // The pointers stay valid because program and args outlive execv.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
    {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    // The child makes itself the leader of a new process group whose id equals its pid, which is
    // what kill(-pid) below addresses. Unlike the parlo runs in ProgramRuns, the parent-death
    // signal here is SIGKILL.
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::unsetenv("UE_ENGINE_DIR");
        ::unsetenv("PARLO_API_KEY");
        // Applied after the two removals, so an entry may set UE_ENGINE_DIR or PARLO_API_KEY
        // again. Each entry is split at its first '='.
        for (const std::string& variable : environment)
        {
            const size_t equals = variable.find('=');
            ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        ::execv(program.c_str(), argv.data());
        _exit(127);
    }
    ProgramResult result;
    // fork failed: no child exists, and ExitStatus stays -1.
    if (pid < 0)
    {
        result.Stderr = "(the test could not start " + program + ")";
        return result;
    }
    // Same 20 ms polling as ParloProcess::Wait, but with the caller's limit (120 seconds by
    // default).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    bool killed = false;
    while (::waitpid(pid, &status, WNOHANG) == 0)
    {
        // On timeout the whole group is killed, not just the program, and the program is then
        // reaped.
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What the program started (a browser's helpers) ends with it.
    ::kill(-pid, SIGKILL);
    // A program that was killed or died by a signal gives -1.
    result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Stdout = ReadFile(outFile);
    result.Stderr = ReadFile(errFile);
    if (killed)
    {
        // The note follows the file's contents and names the limit, for example 'after 120
        // seconds'.
        result.Stderr += "\n(the test killed the program: it had not ended after " +
                         std::to_string(timeoutSeconds) + " seconds)";
    }
    return result;
}

// The same path as the parlo that ProgramRuns starts.
std::string ParloProgram()
{
    return std::string(PARLO_BINARY_DIR) + "/bin/parlo";
}

} // namespace parlo::testing

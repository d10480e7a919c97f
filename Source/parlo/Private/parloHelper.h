#pragma once

// One translation run, from the button press to its end. The run is event-driven: the button
// action calls Start on the main thread, each service reply arrives on the main thread and its
// handler performs the next steps and sends the next request, and only the status poller runs on a
// background task. Every end of a run goes through EndRun.
//
// Threads: everything here runs on the main thread except PollStatus. The poller and the main
// thread share GTranslationRunning, bReplyReady, Progress and the run's own ended flag, all atomic;
// TaskStatus is written before the poller starts and only read by it. The poller holds the run
// object through a shared pointer, so the run object outlives it.

#include "parloHttpClient.h"
#include "parloModel.h"
#include "parloSetting.h"

#include "EngineLayer/Core/Dialogs.h"
#include "EngineLayer/Core/Text.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// How a run ended. The plugin itself shows every end to the user as the dialogs say; the headless
// host reads this to choose its exit status.
enum class ERunEnd
{
    Running,               // not ended yet
    Completed,             // the translations were applied
    CompletedWithFailures, // the run completed but some returned files could not be written
    NoNativeCulture,       // a Game target has no native culture: the run was refused
    UpdateAccepted,        // the user chose to get the offered plugin update instead
    CheckUpdateFailed,     // the update check got an HTTP reply other than 200
    NoCultures,            // no Game target lists a culture
    PackingFailed,         // the upload could not be packed or read back
    UploadFailed,          // the upload got an HTTP reply other than 200
    UploadRejected,        // the service answered the upload with Status 0
    ServiceQuestion,       // the service answered with Status 2 or 3 (a question that ends the run)
    StatusFailed,          // a status query got an HTTP reply other than 200
    TranslationFailed,     // the service answered a status query with Status 0
    NoResult,              // the service reported 100 % but never sent the translated files
    ResultInvalid,         // the translated files sent are not valid Base64 text, or not a readable archive
    ResultNotSaved,        // the translated files could not be written to disk
    NoReply,               // a request got no HTTP reply at all (refused, timed out, cut off)
    Interrupted,           // the editor was closing (the host was interrupted): the run stopped
};

const char* ToString(ERunEnd end);

// One commandlet process to run: its name in the log, its script, and whether the project file is
// passed (true for the Game targets, false for targets of the engine's own set).
struct FCommandletTask
{
    parlo::LocText Name;
    std::string ScriptPath;
    bool bUseProjectFile = true;
};

// How one commandlet process went.
struct FCommandletTaskResult
{
    bool bStarted = false;
    std::optional<int> ExitCode; // nothing when it did not start or its exit code could not be read

    bool Succeeded() const { return bStarted && ExitCode == 0; }
    // Why it did not succeed ("the commandlet returned 1").
    std::string Describe() const;
};

class parloHelper : public std::enable_shared_from_this<parloHelper>
{
public:
    parloHelper();
    parloHelper(const parloHelper&) = delete;
    parloHelper& operator=(const parloHelper&) = delete;

    // Native-language check, then the update check or, with AutoCheckUpdate off, StartTranslation.
    void Start();
    void OnCheckUpdateReply();
    // Optional GatherText, language check, packing, upload request.
    void StartTranslation();
    void OnUploadReply();
    // The status poller (background task): sends a status query whenever the previous one has been
    // answered, at most one per clock second, until the run has ended.
    void PollStatus();
    void OnStatusReply();
    // The common end of every run: closes the progress dialog, clears GTranslationRunning, marks
    // this run ended and wakes a poller that waits for a reply.
    void EndRun(ERunEnd reason);

    // The commandlet tasks, each over every Game target in order, with its own progress dialog. A
    // target whose commandlet fails is a warning and is remembered (GetFailedSteps); the task goes on
    // with the next target. False when the task was stopped because the editor is closing: the
    // stopped target's files are put back and the run has ended (Interrupted).
    bool GatherText();
    bool CompileText();
    bool GenerateWordCountReport();
    // Starts each task's commandlet process in turn and waits for it to end, logging its exit code and
    // its output (warning and error lines of the output as warnings).
    std::vector<FCommandletTaskResult> RunCommandletTasks(std::vector<FCommandletTask> tasks);

    // The editor is closing: a run that waits for the service ends now (Interrupted), its work files
    // removed. A step in progress notices by itself (IsEngineExitRequested) and ends the run when it
    // has put its files back. Main thread.
    void OnEngineExitRequested();

    // The settings as they are now (each step reads the value it needs when it runs), with the
    // Host override of SetHostOverride applied.
    static UparloSetting Setting();

    bool HasEnded() const { return bEnded; }
    ERunEnd GetEndReason() const { return EndReason; }
    // The localization steps that failed ("CompileText of target Game failed: the commandlet
    // returned 1"), in order. A run can complete with some.
    const std::vector<std::string>& GetFailedSteps() const { return FailedSteps; }
    // For an interrupted run: what was stopped and in which state the project's files are.
    const std::string& GetInterruptedState() const { return InterruptedState; }
    // What a refused or failed run's dialog text leaves out: the file or setting at fault and what
    // to do ("the gather script <path> was not found: ..."); empty when the dialog says it all.
    const std::string& GetEndDetail() const { return EndDetail; }

    // A service that keeps reporting 100 % without sending the translated files for this long (on
    // the engine clock) ends the run.
    static constexpr double kSecondsWithoutResult = 300.0;

private:
    struct FCommandletKind;
    bool RunCommandletForEachTarget(const FCommandletKind& kind);
    void OpenProgressDialog(const parlo::LocText& message);
    // The service's Status 2 and 3: ask with its message, open its web address on Yes.
    void AskAndOpenServiceAddress(const FAPI_Response_TaskStatus& reply);
    void CompleteRun(FAPI_Response_TaskStatus reply);
    void RecordFailedStep(const std::string& step, const std::string& target, const std::string& reason);
    // Ends the run as Interrupted with `state` (what was left in which state), removing its work files.
    void Interrupt(std::string state);
    static std::string EndpointUrl(const char* path);

public:
    // The run's fields, as the rest of the plugin knows them.
    std::atomic<double> Progress{0.0};
    std::atomic<bool> bReplyReady{false};
    double LastProgress = 0.0;
    std::unique_ptr<parloHttpClient> StatusClient;
    std::shared_ptr<parlo::IProgressDialog> SlowTask;
    FAPI_Response_TaskStatus TaskStatus;
    std::unique_ptr<parloHttpClient> UploadClient;
    std::unique_ptr<parloHttpClient> CheckUpdateClient;

private:
    std::atomic<bool> bEnded{false};
    ERunEnd EndReason = ERunEnd::Running;
    // When the service first reported 100 % without a result (engine clock); none while below 100.
    std::optional<double> CompleteWithoutResultSince;
    bool bUploadSent = false;
    std::vector<std::string> FailedSteps;
    std::string InterruptedState;
    std::string EndDetail;
};

// A run is active. Set only by the button action, cleared by every EndRun; read by pollers.
extern std::atomic<bool> GTranslationRunning;
// The run object of the latest run; written only by the button action (main thread).
extern std::shared_ptr<parloHelper> GTranslationHelper;

// Replaces the Host setting for the runs of this process without writing it to the configuration
// (the headless host's --host option); nothing restores the configured value.
void SetHostOverride(std::optional<std::string> host);

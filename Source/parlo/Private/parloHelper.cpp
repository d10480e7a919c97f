#include "parloHelper.h"

#include "parlo.h"
#include "parloFileHelper.h"
#include "parloSetting.h"

#include "EngineLayer/Core/Base64.h"
#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Core/Tasks.h"
#include "EngineLayer/Core/UrlLauncher.h"
#include "EngineLayer/Localization/LocalizationTargets.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <random>

std::atomic<bool> GTranslationRunning{false};
std::shared_ptr<parloHelper> GTranslationHelper;

namespace
{

constexpr const char* kCheckUpdatePath = "/api/ue/checkupdate";
constexpr const char* kUploadPath = "/api/ueparlo/upload";
constexpr const char* kStatusPath = "/api/ueparlo/status";
constexpr double kPollStepSeconds = 1.0;

void ShowOk(const std::string& text)
{
    parlo::Engine().Dialogs->ShowMessage(parlo::MessageType::Ok, text);
}

void Log(const std::string& text)
{
    parlo::LogLine(parloHelperLog, parlo::LogVerbosity::Log, text);
}

// The run's number that completes the upload password and travels as the "Rnd" header: 0 to
// 32767, so that the password keeps its length of 20 to 24 characters. Drawn from a seeded
// generator, not from an unseeded rand(), so that two runs do not share their password.
int32_t DrawRunNumber()
{
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int32_t>(0, 32767)(generator);
}

bool IsServiceQuestion(int32_t status)
{
    return status == 2 || status == 3;
}

} // namespace

const char* ToString(ERunEnd end)
{
    switch (end)
    {
    case ERunEnd::Running:
        return "running";
    case ERunEnd::Completed:
        return "completed";
    case ERunEnd::CompletedWithFailures:
        return "completed, some files not written";
    case ERunEnd::CompletedWithRejected:
        return "completed, some translations not applied";
    case ERunEnd::NoNativeCulture:
        return "refused: a target has no native culture";
    case ERunEnd::UpdateAccepted:
        return "stopped for the plugin update";
    case ERunEnd::CheckUpdateFailed:
        return "update check failed";
    case ERunEnd::NoCultures:
        return "refused: no cultures";
    case ERunEnd::PackingFailed:
        return "packing failed";
    case ERunEnd::UploadFailed:
        return "upload failed";
    case ERunEnd::UploadRejected:
        return "upload rejected by the service";
    case ERunEnd::ServiceQuestion:
        return "ended by the service";
    case ERunEnd::StatusFailed:
        return "status query failed";
    case ERunEnd::TranslationFailed:
        return "translation failed at the service";
    case ERunEnd::NoResult:
        return "no translated files received";
    case ERunEnd::ResultInvalid:
        return "translated files unreadable";
    case ERunEnd::ResultNotSaved:
        return "translated files not saved";
    case ERunEnd::NoReply:
        return "no reply from the service";
    case ERunEnd::Interrupted:
        return "interrupted";
    }
    return "unknown";
}

namespace
{

std::mutex GHostOverrideMutex;
std::optional<std::string> GHostOverride;

} // namespace

void SetHostOverride(std::optional<std::string> host)
{
    std::lock_guard<std::mutex> lock(GHostOverrideMutex);
    GHostOverride = std::move(host);
}

UparloSetting parloHelper::Setting()
{
    UparloSetting setting = UparloSetting::GetDefault();
    std::lock_guard<std::mutex> lock(GHostOverrideMutex);
    if (GHostOverride)
    {
        setting.Host = *GHostOverride;
    }
    return setting;
}

parloHelper::parloHelper()
    : StatusClient(std::make_unique<parloHttpClient>()), UploadClient(std::make_unique<parloHttpClient>()),
      CheckUpdateClient(std::make_unique<parloHttpClient>())
{
    // A second copy of the upload would start a second task at the service, charged again; a
    // status query or the update check may be sent again without harm.
    UploadClient->bSendOnce = true;
}

std::string parloHelper::EndpointUrl(const char* path)
{
    // With an empty Host the path alone is the URL.
    return Setting().Host + path;
}

void parloHelper::OpenProgressDialog(const parlo::LocText& message)
{
    // One dialog at a time: the previous one closes before the next opens.
    SlowTask.reset();
    SlowTask = parlo::Engine().Dialogs->OpenProgress(100.0f, message);
}

void parloHelper::Start()
{
    const std::vector<parlo::LocalizationTargetSettings> targets =
        parlo::Engine().Localization->GetGameTargetSet();
    for (const parlo::LocalizationTargetSettings& target : targets)
    {
        const int32_t index = target.NativeCultureIndex;
        if (index < 0 || index >= static_cast<int32_t>(target.SupportedCulturesStatistics.size()))
        {
            ShowOk(
                "You must set the native language before you can start the translation, please specify the "
                "native language for [" +
                target.Name + "] first, usually English.");
            EndRun(ERunEnd::NoNativeCulture);
            return;
        }
    }

    if (!Setting().AutoCheckUpdate)
    {
        StartTranslation();
        return;
    }

    OpenProgressDialog({"parloHelper", "CheckUpdate", "CheckUpdate..."});
    CheckUpdateClient->PostString(EndpointUrl(kCheckUpdatePath), "");
    CheckUpdateClient->OnResponse.BindRaw(this, &parloHelper::OnCheckUpdateReply);
}

void parloHelper::OnCheckUpdateReply()
{
    if (HasEnded())
    {
        return;
    }
    const FHttp_Response& response = *CheckUpdateClient->LastResponse;
    if (response.StatusCode != 200)
    {
        ShowOk("CheckUpdate error! StatusCode:" + std::to_string(response.StatusCode) +
               ". Message:" + response.Content);
        EndRun(response.StatusCode == 0 ? ERunEnd::NoReply : ERunEnd::CheckUpdateFailed);
        return;
    }

    try
    {
        FAPI_Response_TaskStatus reply;
        ParseTaskStatusReply(*CheckUpdateClient, reply);
        if (reply.Status == 4 && parlo::Engine().Dialogs->ShowMessage(parlo::MessageType::YesNo, reply.Msg) ==
                                     parlo::MessageAnswer::Yes)
        {
            parlo::Engine().Urls->LaunchURL(reply.Content.result_errormsg);
            EndRun(ERunEnd::UpdateAccepted);
            return;
        }
    }
    catch (const std::exception&)
    {
        // A failure while handling the answer does not stop the run: it goes on as if no update
        // had been offered.
        ShowOk("CheckUpdate error!");
    }
    StartTranslation();
}

void parloHelper::StartTranslation()
{
    const int32_t runNumber = DrawRunNumber();
    const UparloSetting setting = Setting();
    Report.Begin(runNumber, setting.Host, TranslatorTypeName(setting.TranslatorProvider), setting.TranslateAll);

    if (Setting().Auto_GatherText && !GatherText())
    {
        return; // stopped: the editor is closing
    }

    size_t cultureCount = 0;
    for (const auto& [target, cultures] : parloFileHelper::GetTargetCultures())
    {
        cultureCount += cultures.size();
    }
    if (cultureCount == 0)
    {
        ShowOk("No language information found, please run the [GatherText] command first!");
        // Gathering cannot help a project whose editor config names no Game target at all.
        EndDetail = parlo::Engine().Localization->GetGameTargetSet().empty()
                        ? "the project has no Game localization targets: " + parlo::Engine().Paths.ProjectConfigDir() +
                              "DefaultEditor.ini lists no GameTargetsSettings in [/Script/Localization.LocalizationSettings]; "
                              "add a target in the editor's Localization Dashboard"
                        : "the project's Game targets list no cultures: add cultures to a target in the editor's "
                          "Localization Dashboard";
        EndRun(ERunEnd::NoCultures);
        return;
    }

    if (parloHelperLog.IsEnabled(parlo::LogVerbosity::Log))
    {
        for (const auto& [target, culture] : parloFileHelper::GetTargetNativeCultures())
        {
            parlo::LogF(parloHelperLog, parlo::LogVerbosity::Log, "Native language:%s=%s", target.c_str(),
                        culture.c_str());
        }
    }

    // What is sent, as the report tells it: the archives as they stand after gathering.
    Report.SetSent(parloFileHelper::SurveyCultures(setting.TranslateAll));
    const double packStartedAt = parlo::Engine().Clock->Now();
    const FparloPackResult packed = parloFileHelper::PackLocalizationForUpload(runNumber);
    Report.AddStep({"Pack", "", parlo::Engine().Clock->Now() - packStartedAt, packed.Succeeded()});
    if (parlo::IsEngineExitRequested())
    {
        Interrupt("packing was stopped; the localization files were not changed");
        return;
    }
    if (!packed.Succeeded())
    {
        // A gather script without one of its keys, or an archive that could not be written:
        // nothing is uploaded.
        ShowOk(packed.Failure.message());
        EndDetail = packed.Detail;
        EndRun(ERunEnd::PackingFailed);
        return;
    }
    const std::string& uploadPath = packed.UploadFilePath;

    Log("Start translation");
    Progress = 0.0;
    LastProgress = 0.0;
    OpenProgressDialog({"parloHelper", "Uploading", "Uploading..."});

    parlo::IFileSystem& files = *parlo::Engine().FileSystem;
    parlo::Result<std::vector<uint8_t>> bytes = files.ReadFile(uploadPath);
    files.RemoveFile(uploadPath);
    if (!bytes)
    {
        // Sending an empty body would only make the service fail later, with a less clear reason.
        ShowOk("Upload error! The packed localization files could not be read from " + uploadPath + ": " +
               std::string(parlo::FailureReason(bytes.status())) + ".");
        EndRun(ERunEnd::PackingFailed);
        return;
    }

    StepStartedAt = parlo::Engine().Clock->Now();
    UploadClient->PostContent(EndpointUrl(kUploadPath), std::move(*bytes), runNumber);
    bUploadSent = true;
    UploadClient->OnResponse.BindRaw(this, &parloHelper::OnUploadReply);
}

void parloHelper::AskAndOpenServiceAddress(const FAPI_Response_TaskStatus& reply)
{
    if (parlo::Engine().Dialogs->ShowMessage(parlo::MessageType::YesNo, reply.Msg) ==
        parlo::MessageAnswer::Yes)
    {
        // The launcher opens http(s) addresses only and logs any other as refused.
        parlo::Engine().Urls->LaunchURL(reply.Content.result_errormsg);
    }
}

void parloHelper::OnUploadReply()
{
    if (HasEnded())
    {
        return;
    }
    const FHttp_Response& response = *UploadClient->LastResponse;
    const double now = parlo::Engine().Clock->Now();
    Report.AddStep({"Upload", "", now - StepStartedAt, response.StatusCode == 200});
    StepStartedAt = now;
    if (response.StatusCode != 200)
    {
        ShowOk("Upload error! StatusCode:" + std::to_string(response.StatusCode) +
               ". Message:" + response.Content);
        EndRun(response.StatusCode == 0 ? ERunEnd::NoReply : ERunEnd::UploadFailed);
        return;
    }

    if (SlowTask)
    {
        SlowTask->EnterProgressFrame(100.0f);
    }
    Log("Upload completed");
    ParseTaskStatusReply(*UploadClient, TaskStatus);

    if (IsServiceQuestion(TaskStatus.Status))
    {
        AskAndOpenServiceAddress(TaskStatus);
        EndRun(ERunEnd::ServiceQuestion);
        return;
    }
    if (TaskStatus.Status == 0)
    {
        ShowOk("Upload process error:" + TaskStatus.Msg);
        EndRun(ERunEnd::UploadRejected);
        return;
    }

    StatusClient->OnResponse.BindRaw(this, &parloHelper::OnStatusReply);
    OpenProgressDialog({"parloHelper", "Translating", "Translating..."});
    bReplyReady = true;
    // The task keeps the run object alive for as long as it polls.
    parlo::Engine().Tasks->Run([self = shared_from_this()] { self->PollStatus(); });
}

void parloHelper::PollStatus()
{
    parlo::IClock& clock = *parlo::Engine().Clock;

    // This run's own ended flag, not GTranslationRunning alone: a new run may have set that again
    // within the same second.
    while (!HasEnded())
    {
        while (!bReplyReady)
        {
            clock.Sleep(kPollStepSeconds);
        }
        if (HasEnded() || !GTranslationRunning)
        {
            return;
        }
        bReplyReady = false;
        // The body is the task record of the upload reply, the same in every query of the run.
        StatusClient->PostString(EndpointUrl(kStatusPath), WriteTaskStatusBody(TaskStatus.Content));
        clock.Sleep(kPollStepSeconds);
    }
}

void parloHelper::OnStatusReply()
{
    // A reply that arrives after its run has ended changes nothing, even when a new run is active.
    if (HasEnded())
    {
        return;
    }
    const FHttp_Response& response = *StatusClient->LastResponse;
    if (response.StatusCode != 200)
    {
        ShowOk("Translation error StatusCode:" + std::to_string(response.StatusCode) +
               ". Message:" + response.Content);
        EndRun(response.StatusCode == 0 ? ERunEnd::NoReply : ERunEnd::StatusFailed);
        return;
    }

    FAPI_Response_TaskStatus reply;
    ParseTaskStatusReply(*StatusClient, reply);

    if (IsServiceQuestion(reply.Status))
    {
        AskAndOpenServiceAddress(reply);
        EndRun(ERunEnd::ServiceQuestion);
        return;
    }
    if (reply.Status == 0)
    {
        ShowOk("Translation error:" + reply.Msg);
        EndRun(ERunEnd::TranslationFailed);
        return;
    }

    Progress = reply.Content.CompletionProgress;
    if (parloHelperLog.IsEnabled(parlo::LogVerbosity::Log))
    {
        char percent[64];
        std::snprintf(percent, sizeof percent, "%.0f", Progress.load());
        parlo::LogF(parloHelperLog, parlo::LogVerbosity::Log, "Translation progress changes:%s", percent);
    }
    const float step = static_cast<float>(Progress - LastProgress);
    LastProgress = Progress;
    if (SlowTask)
    {
        SlowTask->EnterProgressFrame(step);
    }

    if (!reply.Content.file_b64.empty())
    {
        CompleteRun(std::move(reply));
        return;
    }

    // The service says it is done but does not send the files: without a limit the run would stay
    // active for good. A service that is still packing the result may take a while, so the limit is
    // generous, and progress that falls below 100 again starts it anew.
    if (Progress < 100.0)
    {
        CompleteWithoutResultSince.reset();
    }
    else
    {
        const double now = parlo::Engine().Clock->Now();
        if (!CompleteWithoutResultSince)
        {
            CompleteWithoutResultSince = now;
        }
        else if (now - *CompleteWithoutResultSince >= kSecondsWithoutResult)
        {
            ShowOk("No translated files received: the service has reported the translation as complete for "
                   "5 minutes without sending them. No file of the project was changed. Please try again "
                   "later.");
            EndRun(ERunEnd::NoResult);
            return;
        }
    }
    bReplyReady = true;
}

void parloHelper::CompleteRun(FAPI_Response_TaskStatus reply)
{
    const std::string resultPath = parloFileHelper::GetProcessedArchivePath();
    parlo::IClock& clock = *parlo::Engine().Clock;
    Report.AddStep({"Translation", "", clock.Now() - StepStartedAt, true});

    // Nothing in the project is touched unless the whole result has been decoded and saved. The text
    // is about the size of the whole result: it is decoded in its own storage and released once saved.
    std::string archive = std::move(reply.Content.file_b64);
    if (!parlo::Base64DecodeInPlace(archive))
    {
        ShowOk("Translation error: the translated files sent by the service are not valid Base64 text. No "
               "file of the project was changed.");
        EndRun(ERunEnd::ResultInvalid);
        return;
    }
    if (const parlo::Status saved = parlo::Engine().FileSystem->WriteFile(resultPath, archive).status();
        !saved.ok())
    {
        ShowOk("Translation error: the translated files could not be saved to " + resultPath + ": " +
               std::string(parlo::FailureReason(saved)) + ". No file of the project was changed.");
        EndRun(ERunEnd::ResultNotSaved);
        return;
    }
    std::string().swap(archive);

    const double applyStartedAt = clock.Now();
    const FparloApplyResult applied = parloFileHelper::ApplyTranslatedArchive(resultPath);
    Report.AddStep(
        {"Apply", "", clock.Now() - applyStartedAt, applied.Failure.ok() && !applied.bInterrupted});
    if (applied.Failure.ok() && !applied.bInterrupted)
    {
        Report.AddChanges(applied.Cultures);
        for (const FparloApplyFailure& failure : applied.Failed)
        {
            Report.AddFileNotWritten(failure.Member, failure.Message);
        }
    }
    // The work file is a copy of what was applied, in the project's content folder: it goes, so that a
    // run leaves nothing there but the localization files and the backup.
    parlo::Engine().FileSystem->RemoveFile(resultPath);
    if (applied.bInterrupted)
    {
        Interrupt("applying the translated files was stopped; the localization files are as they were before "
                  "it");
        return;
    }
    if (!applied.Failure.ok())
    {
        // The archive as a whole is unusable: nothing was extracted, so there is nothing to compile either.
        ShowOk("Translation error: the translated files could not be applied: " + applied.Failure.message() +
               ". No file of the project was changed.");
        EndRun(ERunEnd::ResultInvalid);
        return;
    }

    if (Setting().Auto_CompileText && !CompileText())
    {
        return; // stopped: the editor is closing
    }
    if (Setting().Auto_GenerateWordCountReport && !GenerateWordCountReport())
    {
        return;
    }

    std::string message = reply.Content.result_msg;
    if (!applied.Failed.empty())
    {
        message += "\n\nThese files could not be updated and keep their previous content:";
        for (const FparloApplyFailure& failure : applied.Failed)
        {
            parlo::LogF(parloHelperLog, parlo::LogVerbosity::Error, "Not updated: %s (%s)",
                        failure.Member.c_str(), failure.Message.c_str());
            message += "\n" + failure.Member + " (" + failure.Message + ")";
        }
    }
    TranslationChanges = applied.Cultures;
    message += DescribeRejections();
    if (!FailedSteps.empty())
    {
        message += "\n\nThese localization steps failed (their output is in the Output Log):";
        for (const std::string& failure : FailedSteps)
        {
            message += "\n" + failure;
        }
    }
    EndRun(!applied.Failed.empty()  ? ERunEnd::CompletedWithFailures
           : GetRejectedCount() > 0 ? ERunEnd::CompletedWithRejected
                                    : ERunEnd::Completed);
    ShowOk(message);
    parlo::Engine().Dialogs->InvokeTab("OutputLog");
}

size_t parloHelper::GetRejectedCount() const
{
    size_t count = 0;
    for (const FparloCultureChanges& culture : TranslationChanges)
    {
        count += culture.Rejected.size();
    }
    return count;
}

std::string parloHelper::DescribeRejections() const
{
    constexpr size_t kNamedInMessage = 10;
    std::string named;
    size_t count = 0;
    for (const FparloCultureChanges& culture : TranslationChanges)
    {
        parlo::LogF(LogParlo, parlo::LogVerbosity::Log,
                    "%s: %zu newly translated, %zu changed, %zu unchanged, %zu kept, %zu rejected",
                    culture.Member.c_str(), culture.Translated.size(), culture.Changed.size(),
                    culture.Unchanged.size(), culture.Kept.size(), culture.Rejected.size());
        for (const FparloEntryChange& entry : culture.Rejected)
        {
            const char* kept =
                entry.After.empty() ? "it stays untranslated" : "the previous translation is kept";
            parlo::LogF(
                parloHelperLog, parlo::LogVerbosity::Warning,
                "Translation not applied: namespace \"%s\", key \"%s\", culture %s (target %s): %s; %s",
                entry.Namespace.c_str(), entry.Key.c_str(), culture.Culture.c_str(), culture.Target.c_str(),
                entry.Reason.c_str(), kept);
            if (++count <= kNamedInMessage)
            {
                named += "\n" + culture.Culture + ", namespace \"" + entry.Namespace + "\", key \"" +
                         entry.Key + "\": " + entry.Reason;
            }
        }
    }
    if (count == 0)
    {
        return std::string();
    }
    std::string message =
        "\n\n" +
        (count == 1 ? std::string("1 translation was not applied because it does not fit its source text")
                    : std::to_string(count) +
                          " translations were not applied because they do not fit their source texts") +
        "; the project keeps what it had (CheckTranslations=False applies them all the same):" + named;
    if (count > kNamedInMessage)
    {
        message += "\n... and " + std::to_string(count - kNamedInMessage) + " more, named in the Output Log";
    }
    return message;
}

void parloHelper::Interrupt(std::string state)
{
    if (HasEnded())
    {
        return;
    }
    parloFileHelper::RemoveWorkFiles();
    InterruptedState = std::move(state);
    parlo::LogF(parloHelperLog, parlo::LogVerbosity::Warning, "The run was interrupted: %s.",
                InterruptedState.c_str());
    EndRun(ERunEnd::Interrupted);
}

void parloHelper::OnEngineExitRequested()
{
    // Steps on the main thread notice the request themselves; this only ends a run that waits for the
    // service, where the project's files are not being changed.
    Interrupt(bUploadSent ? "the translation was abandoned before its files arrived; nothing was applied"
                          : "the run was stopped during the update check; no file of the project was changed");
}

void parloHelper::EndRun(ERunEnd reason)
{
    if (HasEnded())
    {
        return;
    }
    SlowTask.reset();
    EndReason = reason;
    // Every run that reached the service leaves its report, however it ended.
    if (bUploadSent && Report.HasBegun())
    {
        ReportPath = Report.Write(ToString(reason));
    }
    // Ended before the poller is woken, so that it sees the end when it wakes.
    bEnded = true;
    GTranslationRunning = false;
    bReplyReady = true;
}

#pragma once

// The report of one run that reached the service: when, where to, the time of each step, what was
// sent per culture, and what applying changed in each culture's archive, entry by entry. Written at
// the end of the run as <Project>/Saved/parlo/Reports/<UTC time>-<run number>.json (and .html beside
// it), so that a user can see what a run did to the localization without comparing files by hand.
// Main thread only.

#include "EngineLayer/Json/JsonValue.h"
#include "parloFileHelper.h"
#include "parloTranslationCheck.h"

#include <cstdint>
#include <string>
#include <vector>

// One entry of a culture's archive that the run changed, or whose returned translation was refused.
struct FparloReportEntry
{
    std::string Target;
    std::string Culture;
    std::string Namespace;
    std::string Key;
    std::string Source;
    std::string Before; // the translation before the run ("" when there was none)
    std::string After;  // the translation after the run; for a refused one, what the service returned
    std::string Status; // "new", "changed" or "rejected"
    std::string Reason; // why a translation was refused
    bool bMayOverflow = false; // After is more than 1.5 times as long as Source: it may not fit its widget
};

// What applying did to one target's culture: every entry of its returned archive counts once, as
// FparloCultureChanges sorts them (New is its Translated).
struct FparloReportCulture
{
    std::string Target;
    std::string Culture;
    int32_t New = 0;
    int32_t Changed = 0;
    int32_t Unchanged = 0;
    int32_t Kept = 0;
    int32_t Rejected = 0;
    int32_t FilesNotWritten = 0;
};

struct FparloReportStep
{
    std::string Name;   // "GatherText", "Pack", "Upload", "Translation", "Apply", "CompileText", ...
    std::string Target; // for the localization steps; "" otherwise
    double Seconds = 0.0;
    bool bSucceeded = true;
};

class FparloRunReport
{
public:
    // The run starts now (UTC wall time), with these settings.
    void Begin(int32_t runNumber, std::string host, std::string provider, bool bTranslateAll);
    bool HasBegun() const { return bBegun; }

    void AddStep(FparloReportStep step) { Steps.push_back(std::move(step)); }
    // What is about to be sent: the surveys of the cultures as they stand before packing.
    void SetSent(std::vector<FparloCultureSurvey> cultures) { Sent = std::move(cultures); }
    // Counts and lists what applying did to each returned culture archive (see FparloCultureChanges):
    // a row for each entry translated now, changed or rejected.
    void AddChanges(const std::vector<FparloCultureChanges>& cultures);
    // A returned file that was not written; `member` is its name in the returned archive
    // ("Game/de/Game.archive").
    void AddFileNotWritten(const std::string& member, const std::string& reason);

    const std::vector<FparloReportCulture>& GetCultures() const { return Cultures; }
    const std::vector<FparloReportEntry>& GetEntries() const { return Entries; }

    // The report as JSON, ended now with `outcome` ("completed", "upload failed", ...).
    parlo::Json::JsonValue ToJson(const std::string& outcome) const;

    // Writes the JSON file (and the HTML page beside it) under <Project>/Saved/parlo/Reports and
    // returns the JSON file's path; "" with a warning in the log when it could not be written.
    std::string Write(const std::string& outcome) const;

private:
    bool bBegun = false;
    int32_t RunNumber = 0;
    std::string Started; // "2026-12-13T10:15:00Z"
    std::string FileStamp; // "20261213T101500Z", for the file name
    std::string Host;
    std::string Provider;
    bool bTranslateAll = false;
    std::vector<FparloReportStep> Steps;
    std::vector<FparloCultureSurvey> Sent;
    std::vector<FparloReportCulture> Cultures;
    std::vector<FparloReportEntry> Entries;
    std::vector<std::pair<std::string, std::string>> FilesNotWritten;
};

/*
 * Collects what one run did and saves it as a report. Begin stamps the start and the settings.
 * AddStep, SetSent, AddChanges and AddFileNotWritten gather facts into the object's vectors, and
 * ToJson turns them into one JSON object. Write saves that object as an indented .json file and as
 * the page from RenderRunReportHtml. AddChanges and AddFileNotWritten share the per-culture rows
 * in Cultures, and Begin must come before Write, because the file name starts with the stamp Begin
 * sets.
 */
#include "parloRunReport.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/FileSystem.h"
#include "EngineLayer/Core/Log.h"
#include "EngineLayer/Core/Paths.h"
#include "parloRunReportHtml.h"

#include <chrono>
#include <ctime>
#include <string_view>
#include <utility>

namespace
{

parlo::LogCategory parloReportLog("parloReportLog", parlo::LogVerbosity::Log);

// The current UTC time in `format` (strftime).
std::string UtcNow(const char* format)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    // gmtime_r fills the local struct instead of the shared buffer std::gmtime returns.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

// Characters (code points) of a UTF-8 text.
size_t CharacterCount(const std::string& text)
{
    size_t count = 0;
    for (const char c : text)
    {
        // A UTF-8 continuation byte has the form 10xxxxxx, so counting all other bytes counts each
        // code point once. Example: "Grüße" is 7 bytes; the second bytes of ü and ß are
        // continuations, so the count is 5.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

} // namespace

void FparloRunReport::Begin(int32_t runNumber, std::string host, std::string provider, bool bTranslateAllIn)
{
    bBegun = true;
    RunNumber = runNumber;
    // Started goes into the report, and FileStamp, without '-' and ':', goes into the file name.
    // Each call reads the clock on its own.
    Started = UtcNow("%Y-%m-%dT%H:%M:%SZ");
    FileStamp = UtcNow("%Y%m%dT%H%M%SZ");
    Host = std::move(host);
    Provider = std::move(provider);
    bTranslateAll = bTranslateAllIn;
}

void FparloRunReport::AddChanges(const std::vector<FparloCultureChanges>& cultures)
{
    for (const FparloCultureChanges& culture : cultures)
    {
        // Each call appends a row per culture without looking for an existing one.
        // AddFileNotWritten then adds to these rows, so changes must be added first for one row to
        // hold both kinds of count.
        FparloReportCulture counts;
        counts.Target = culture.Target;
        counts.Culture = culture.Culture;
        // The counts cover all five lists, but rows are made below only for Translated, Changed
        // and Rejected, so Unchanged and Kept appear only as numbers.
        counts.New = static_cast<int32_t>(culture.Translated.size());
        counts.Changed = static_cast<int32_t>(culture.Changed.size());
        counts.Unchanged = static_cast<int32_t>(culture.Unchanged.size());
        counts.Kept = static_cast<int32_t>(culture.Kept.size());
        counts.Rejected = static_cast<int32_t>(culture.Rejected.size());
        Cultures.push_back(counts);

        const auto addRows = [&](const std::vector<FparloEntryChange>& entries, const char* status)
        {
            for (const FparloEntryChange& entry : entries)
            {
                // A refused translation shows what the service returned; the project keeps Before.
                const std::string& after = std::string_view(status) == "rejected" ? entry.Returned : entry.After;
                // Braced initialization fills the fields in declared order, Target through Reason,
                // so reordering FparloReportEntry's fields would move the values. bMayOverflow
                // stays false until the next line.
                FparloReportEntry row{culture.Target, culture.Culture, entry.Namespace, entry.Key, entry.Source,
                                      entry.Before, after, status, entry.Reason};
                // This is the integer form of "After is longer than 1.5 times Source", counted in
                // code points. A 10-character source is flagged at 16 characters (32 > 30) but not
                // at 15 (30 > 30 fails). An empty source flags any non-empty After.
                row.bMayOverflow = CharacterCount(after) * 2 > CharacterCount(entry.Source) * 3;
                Entries.push_back(std::move(row));
            }
        };
        addRows(culture.Translated, "new");
        addRows(culture.Changed, "changed");
        addRows(culture.Rejected, "rejected");
    }
}

void FparloRunReport::AddFileNotWritten(const std::string& member, const std::string& reason)
{
    FilesNotWritten.emplace_back(member, reason);
    // "Game/de/Game.archive": the target's culture.
    const size_t first = member.find('/');
    // For "Game/de/Game.archive", first is 4 and second is 7, giving target "Game" and culture
    // "de". A member with fewer than two '/' stays listed but counts toward no culture.
    const size_t second = first == std::string::npos ? std::string::npos : member.find('/', first + 1);
    if (second == std::string::npos)
    {
        return;
    }
    const std::string target = member.substr(0, first);
    const std::string culture = member.substr(first + 1, second - first - 1);
    // Adds to the first row with the same target and culture. If there is none, a row holding only
    // this count is added.
    for (FparloReportCulture& counts : Cultures)
    {
        if (counts.Target == target && counts.Culture == culture)
        {
            ++counts.FilesNotWritten;
            return;
        }
    }
    FparloReportCulture counts;
    counts.Target = target;
    counts.Culture = culture;
    counts.FilesNotWritten = 1;
    Cultures.push_back(counts);
}

// Members are set in the order of their keys, as every report written so far has them: readers
// find them by name, but a report's bytes stay what they were.
parlo::Json::JsonValue FparloRunReport::ToJson(const std::string& outcome) const
{
    using parlo::Json::JsonArray;
    using parlo::Json::JsonObject;

    JsonArray steps;
    for (const FparloReportStep& step : Steps)
    {
        steps.push_back(JsonObject{{"Name", step.Name},
                                   {"Seconds", step.Seconds},
                                   {"Succeeded", step.bSucceeded},
                                   {"Target", step.Target}});
    }
    JsonArray sent;
    for (const FparloCultureSurvey& culture : Sent)
    {
        // Native cultures are left out; for the others, ToTranslate is published as Entries.
        if (culture.bNative)
        {
            continue;
        }
        sent.push_back(JsonObject{{"Characters", culture.Characters},
                                  {"Culture", culture.Culture},
                                  {"Entries", culture.ToTranslate},
                                  {"Target", culture.Target},
                                  {"Words", culture.Words}});
    }
    JsonArray cultures;
    for (const FparloReportCulture& culture : Cultures)
    {
        cultures.push_back(JsonObject{{"Changed", culture.Changed},
                                      {"Culture", culture.Culture},
                                      {"FilesNotWritten", culture.FilesNotWritten},
                                      {"Kept", culture.Kept},
                                      {"New", culture.New},
                                      {"Rejected", culture.Rejected},
                                      {"Target", culture.Target},
                                      {"Unchanged", culture.Unchanged}});
    }
    JsonArray entries;
    for (const FparloReportEntry& entry : Entries)
    {
        entries.push_back(JsonObject{{"After", entry.After},
                                     {"Before", entry.Before},
                                     {"Culture", entry.Culture},
                                     {"Key", entry.Key},
                                     {"MayOverflow", entry.bMayOverflow},
                                     {"Namespace", entry.Namespace},
                                     {"Reason", entry.Reason},
                                     {"Source", entry.Source},
                                     {"Status", entry.Status},
                                     {"Target", entry.Target}});
    }
    JsonArray filesNotWritten;
    for (const auto& [path, reason] : FilesNotWritten)
    {
        filesNotWritten.push_back(JsonObject{{"Path", path}, {"Reason", reason}});
    }
    // Ended reads the clock on each call, so two calls give two end times. The page shows a note
    // when FormatVersion is above 1.
    return JsonObject{
        {"Cultures", std::move(cultures)},
        {"Ended", UtcNow("%Y-%m-%dT%H:%M:%SZ")},
        {"Entries", std::move(entries)},
        {"FilesNotWritten", std::move(filesNotWritten)},
        {"FormatVersion", 1},
        {"Host", Host},
        {"Outcome", outcome},
        {"Project", parlo::Engine().Paths.ProjectDir},
        {"Provider", Provider},
        {"Run", RunNumber},
        {"Sent", std::move(sent)},
        {"Started", Started},
        {"Steps", std::move(steps)},
        {"TranslateAll", bTranslateAll},
    };
}

std::string FparloRunReport::Write(const std::string& outcome) const
{
    const std::string folder = parlo::Paths::Combine(parlo::Engine().Paths.ProjectDir, "Saved/parlo/Reports");
    // Run 12 begun at stamp S is written as Reports/S-12.json and Reports/S-12.html.
    const std::string stem = parlo::Paths::Combine(folder, FileStamp + "-" + std::to_string(RunNumber));
    // ToJson runs once here, so both files carry the same end time.
    const parlo::Json::JsonValue report = ToJson(outcome);
    // Texts from the project and the service may hold anything; invalid UTF-8 is replaced, not fatal.
    const std::string json = parlo::Json::WriteJson(report, parlo::Json::JsonLayout::Indented) + "\n";
    parlo::IFileSystem& files = *parlo::Engine().FileSystem;
    // Each step runs only if the previous one succeeded: the folders, then the JSON file, then the
    // page.
    parlo::Status written = files.MakeFolders(folder);
    if (written.ok())
    {
        written = files.WriteFile(stem + ".json", json).status();
    }
    if (written.ok())
    {
        written = files.WriteFile(stem + ".html", RenderRunReportHtml(report)).status();
    }
    // Whichever step failed, the warning names the .json path. If only the page failed, the JSON
    // file stays on disk while "" is returned.
    if (!written.ok())
    {
        parlo::LogF(parloReportLog, parlo::LogVerbosity::Warning,
                    "The run report could not be written to %s.json: %s", stem.c_str(),
                    written.message().c_str());
        return std::string();
    }
    parlo::LogF(parloReportLog, parlo::LogVerbosity::Log, "Run report: %s.json", stem.c_str());
    return stem + ".json";
}

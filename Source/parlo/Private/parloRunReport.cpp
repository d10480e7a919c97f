#include "parloRunReport.h"

#include "EngineLayer/Core/Engine.h"
#include "EngineLayer/Core/Files.h"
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
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

} // namespace

void FparloRunReport::Begin(int32_t runNumber, std::string host, std::string provider, bool bTranslateAllIn)
{
    bBegun = true;
    RunNumber = runNumber;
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
        FparloReportCulture counts;
        counts.Target = culture.Target;
        counts.Culture = culture.Culture;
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
                FparloReportEntry row{culture.Target, culture.Culture, entry.Namespace, entry.Key, entry.Source,
                                      entry.Before, after, status, entry.Reason};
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
    const size_t second = first == std::string::npos ? std::string::npos : member.find('/', first + 1);
    if (second == std::string::npos)
    {
        return;
    }
    const std::string target = member.substr(0, first);
    const std::string culture = member.substr(first + 1, second - first - 1);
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
        JsonObject row;
        row.Set("Name", step.Name);
        row.Set("Seconds", step.Seconds);
        row.Set("Succeeded", step.bSucceeded);
        row.Set("Target", step.Target);
        steps.push_back(std::move(row));
    }
    JsonArray sent;
    for (const FparloCultureSurvey& culture : Sent)
    {
        if (culture.bNative)
        {
            continue;
        }
        JsonObject row;
        row.Set("Characters", culture.Characters);
        row.Set("Culture", culture.Culture);
        row.Set("Entries", culture.ToTranslate);
        row.Set("Target", culture.Target);
        row.Set("Words", culture.Words);
        sent.push_back(std::move(row));
    }
    JsonArray cultures;
    for (const FparloReportCulture& culture : Cultures)
    {
        JsonObject row;
        row.Set("Changed", culture.Changed);
        row.Set("Culture", culture.Culture);
        row.Set("FilesNotWritten", culture.FilesNotWritten);
        row.Set("Kept", culture.Kept);
        row.Set("New", culture.New);
        row.Set("Rejected", culture.Rejected);
        row.Set("Target", culture.Target);
        row.Set("Unchanged", culture.Unchanged);
        cultures.push_back(std::move(row));
    }
    JsonArray entries;
    for (const FparloReportEntry& entry : Entries)
    {
        JsonObject row;
        row.Set("After", entry.After);
        row.Set("Before", entry.Before);
        row.Set("Culture", entry.Culture);
        row.Set("Key", entry.Key);
        row.Set("MayOverflow", entry.bMayOverflow);
        row.Set("Namespace", entry.Namespace);
        row.Set("Reason", entry.Reason);
        row.Set("Source", entry.Source);
        row.Set("Status", entry.Status);
        row.Set("Target", entry.Target);
        entries.push_back(std::move(row));
    }
    JsonArray filesNotWritten;
    for (const auto& [path, reason] : FilesNotWritten)
    {
        JsonObject row;
        row.Set("Path", path);
        row.Set("Reason", reason);
        filesNotWritten.push_back(std::move(row));
    }

    JsonObject report;
    report.Set("Cultures", std::move(cultures));
    report.Set("Ended", UtcNow("%Y-%m-%dT%H:%M:%SZ"));
    report.Set("Entries", std::move(entries));
    report.Set("FilesNotWritten", std::move(filesNotWritten));
    report.Set("FormatVersion", 1);
    report.Set("Host", Host);
    report.Set("Outcome", outcome);
    report.Set("Project", parlo::Engine().Paths.ProjectDir);
    report.Set("Provider", Provider);
    report.Set("Run", RunNumber);
    report.Set("Sent", std::move(sent));
    report.Set("Started", Started);
    report.Set("Steps", std::move(steps));
    report.Set("TranslateAll", bTranslateAll);
    return report;
}

std::string FparloRunReport::Write(const std::string& outcome) const
{
    const std::string folder = parlo::Paths::Combine(parlo::Engine().Paths.ProjectDir, "Saved/parlo/Reports");
    const std::string stem = parlo::Paths::Combine(folder, FileStamp + "-" + std::to_string(RunNumber));
    const parlo::Json::JsonValue report = ToJson(outcome);
    // Texts from the project and the service may hold anything; invalid UTF-8 is replaced, not fatal.
    const std::string json = parlo::Json::WriteJson(report, parlo::Json::JsonLayout::Indented) + "\n";
    if (!parlo::Files::MakeDirectories(folder) || !parlo::Files::SaveText(stem + ".json", json) ||
        !parlo::Files::SaveText(stem + ".html", RenderRunReportHtml(report)))
    {
        parlo::LogF(parloReportLog, parlo::LogVerbosity::Warning,
                    "The run report could not be written to %s.json", stem.c_str());
        return std::string();
    }
    parlo::LogF(parloReportLog, parlo::LogVerbosity::Log, "Run report: %s.json", stem.c_str());
    return stem + ".json";
}

/*
 * Builds the localization report files: a CSV of word counts that gains one row per run, and a
 * plain list of gather conflicts. RunGenerateTextLocalizationReport reads the step settings and
 * loads the manifest and each generated culture's archive. It passes them to CountManifestWords,
 * then merges the counts into the existing CSV text with AppendWordCountRow and writes the result
 * back. The old CSV is read before anything is written, so a run that cannot read an existing
 * report stops without touching it. The caller supplies the row's timestamp, which
 * ReportTimestampNow can produce from the local clock.
 */
#include "LocalizationTools/Commandlets/ReportStep.h"
#include "EngineLayer/Core/Utf8Path.h"

#include "EngineLayer/Core/TextEncoding.h"
#include "LocalizationTools/Commandlets/TextChecks.h"
#include "LocalizationTools/Commandlets/TranslationLookup.h"

#include <algorithm>
#include <ctime>
#include <sstream>

namespace parlo::loc
{
namespace
{

// Splits on every separator and keeps empty fields. std::getline drops a final empty field, so one
// is added back when the text ends with the separator: "a,b," gives {"a", "b", ""}.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
    {
        parts.push_back(part);
    }
    if (!text.empty() && text.back() == separator)
    {
        parts.emplace_back();
    }
    return parts;
}

// The text of the report at `path`, or "" when there is none yet.
Result<std::string> ReadReportIfAny(IFileSystem& fileSystem, const std::filesystem::path& path)
{
    const Result<std::vector<uint8_t>> bytes = ReadLocFileBytes(fileSystem, Utf8PathText(path));
    if (!bytes)
    {
        // A missing file means there is no report yet, so the result is empty text and
        // AppendWordCountRow writes the header. Any other read failure is passed up so the caller
        // never overwrites a report it could not read.
        return bytes.status().IsNotFound() ? Result<std::string>(std::string()) : bytes.status();
    }
    return DecodeTextFile(*bytes);
}

// Puts the separator only between parts, never after the last one; an empty vector gives "".
std::string Join(const std::vector<std::string>& parts, char separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        out += (i > 0 ? std::string(1, separator) : std::string()) + parts[i];
    }
    return out;
}

} // namespace

WordCounts CountManifestWords(const Manifest& manifest, const std::map<std::string, Archive>& archives,
                              const std::string& nativeCulture)
{
    // One lookup per culture, built once here rather than for every manifest entry.
    std::map<std::string, TranslationLookup> lookups;
    for (const auto& [culture, archive] : archives)
    {
        lookups.emplace(culture, TranslationLookup(archive));
    }
    WordCounts counts;
    // Every culture with an archive starts at 0, so a culture whose archive is empty still has a
    // value for its column.
    for (const auto& [culture, archive] : archives)
    {
        counts.translatedWords[culture] = 0;
    }
    ForEachEntry(manifest.root,
                 [&](const std::string& ns, const ManifestEntry& entry)
                 {
                     const size_t words = CountWords(entry.source.text);
                     // Source words are added once per key of the entry, so a 3-word text used
                     // under 2 keys adds 6.
                     for (const ManifestKey& context : entry.keys)
                     {
                         counts.sourceWords += words;
                         for (const auto& [culture, lookup] : lookups)
                         {
                             // The native culture counts every context as translated. Any other
                             // culture counts it only when Translation finds an entry for this
                             // namespace, key and source text.
                             if (culture == nativeCulture ||
                                 lookup.Translation(ns, context.key, entry.source.text, false) != nullptr)
                             {
                                 counts.translatedWords[culture] += words;
                             }
                         }
                     }
                 });
    return counts;
}

std::string AppendWordCountRow(const std::string& existing, const std::string& timestamp,
                               const std::vector<std::string>& cultures, const WordCounts& counts)
{
    std::vector<std::vector<std::string>> rows;
    // A trailing '\r' is stripped so CRLF files parse like LF ones, and blank lines are dropped,
    // including the empty field after a final "\n".
    for (std::string line : Split(existing, '\n'))
    {
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        if (!line.empty())
        {
            rows.push_back(Split(line, ','));
        }
    }
    // The first row is taken as the header only if it has at least two fields and starts with
    // "Date/Time". Otherwise a fresh header goes in front and every existing line becomes a data
    // row.
    if (rows.empty() || rows[0].size() < 2 || rows[0][0] != "Date/Time")
    {
        rows.insert(rows.begin(), std::vector<std::string>{"Date/Time", "Word Count"});
    }
    std::vector<std::string>& header = rows[0];
    for (const std::string& culture : cultures)
    {
        // The search starts at the third field to skip the two fixed columns; a culture already
        // present keeps its column position.
        if (std::find(header.begin() + 2, header.end(), culture) == header.end())
        {
            header.push_back(culture);
        }
    }
    for (size_t r = 1; r < rows.size(); ++r)
    {
        // Older rows are padded with "0" up to the new header width; wider rows are left as they
        // are.
        rows[r].resize(std::max(rows[r].size(), header.size()), "0");
    }
    // Example: header "Date/Time,Word Count,en,ru,de", cultures {en, de} and counts en=26, de=3
    // give "T,26,26,0,3". ru reads 0 because it is no longer generated, even if counts holds a
    // value for it.
    std::vector<std::string> row = {timestamp, std::to_string(counts.sourceWords)};
    for (size_t c = 2; c < header.size(); ++c)
    {
        const auto it = counts.translatedWords.find(header[c]);
        const bool generated = std::find(cultures.begin(), cultures.end(), header[c]) != cultures.end();
        row.push_back(std::to_string(generated && it != counts.translatedWords.end() ? it->second : 0));
    }
    rows.push_back(row);
    std::string out;
    for (const std::vector<std::string>& r : rows)
    {
        // Every row, old and new, ends with "\n".
        out += Join(r, ',') + "\n";
    }
    return out;
}

std::string ReportTimestampNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX reentrant form. The formatted text is 19 characters, which fits the
    // 32-byte buffer with its terminator.
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y.%m.%d-%H.%M.%S", &local);
    return buffer;
}

Status RunGenerateTextLocalizationReport(const CommandletStep& step, const GatherState& state,
                                         const std::string& timestamp)
{
    // DestinationPath is required for either report, since both are written under it.
    const std::optional<std::string> destinationSetting = step.String("DestinationPath");
    if (!destinationSetting || destinationSetting->empty())
    {
        return Status::InvalidArgument("[" + step.Section() + "] has no DestinationPath");
    }
    const std::filesystem::path destination = step.ResolvePath(*destinationSetting);
    // Write failures of the two reports are gathered here instead of being returned, so a failed
    // word-count write still lets the conflict report run. Setting errors and read errors return
    // at once.
    Status failures;

    if (step.Bool("bWordCountReport", false))
    {
        // When SourcePath is not set, the raw DestinationPath setting is used; it is resolved the
        // same way below.
        const std::string sourceSetting = step.String("SourcePath").value_or(*destinationSetting);
        const std::string manifestName = step.String("ManifestName").value_or("");
        const std::string archiveName = step.String("ArchiveName").value_or("");
        const std::string reportName = step.String("WordCountReportName").value_or("");
        if (manifestName.empty() || archiveName.empty() || reportName.empty())
        {
            return Status::InvalidArgument("[" + step.Section() +
                                           "] needs ManifestName, ArchiveName and WordCountReportName");
        }
        const std::filesystem::path source = step.ResolvePath(sourceSetting);
        const Result<Manifest> manifest = ReadManifest(step.FileSystem(), Utf8PathText(source / Utf8Path(manifestName)));
        if (!manifest)
        {
            return manifest.status();
        }
        // Only cultures listed in CulturesToGenerate get an archive and a value in the new row.
        const std::vector<std::string> cultures = step.Array("CulturesToGenerate");
        std::map<std::string, Archive> archives;
        for (const std::string& culture : cultures)
        {
            const std::filesystem::path path = source / Utf8Path(culture) / Utf8Path(archiveName);
            Result<Archive> archive = ReadArchive(step.FileSystem(), Utf8PathText(path));
            // A missing archive counts as an empty one, so all of that culture's words read as
            // untranslated. Any other read failure ends the step.
            if (!archive && archive.status().IsNotFound())
            {
                LogF(LogGatherText, LogVerbosity::Warning, "No archive at %s; counted as untranslated.",
                     Utf8PathText(path).c_str());
                archives[culture] = Archive{};
                continue;
            }
            if (!archive)
            {
                return archive.status();
            }
            archives[culture] = std::move(*archive);
        }
        const WordCounts counts =
            CountManifestWords(*manifest, archives, step.String("NativeCulture").value_or(""));
        const std::filesystem::path reportPath = destination / Utf8Path(reportName);
        // The old report is read first so its rows are kept. A read failure returns before
        // WriteOutput, which leaves the file as it was.
        const Result<std::string> existing = ReadReportIfAny(step.FileSystem(), reportPath);
        if (!existing)
        {
            return existing.status();
        }
        const std::string report = AppendWordCountRow(*existing, timestamp, cultures, counts);
        LogF(LogGatherText, LogVerbosity::Display, "Word count report %s: %zu source words.",
             Utf8PathText(reportPath).c_str(), counts.sourceWords);
        AddFailure(failures, WriteOutput(step.FileSystem(), reportPath,
                                         std::vector<uint8_t>(report.begin(), report.end())));
    }

    if (step.Bool("bConflictReport", false))
    {
        const std::string reportName = step.String("ConflictReportName").value_or("");
        if (reportName.empty())
        {
            return Status::InvalidArgument("[" + step.Section() +
                                           "] has bConflictReport but no ConflictReportName");
        }
        std::string text;
        // One conflict per line, in the order of state.conflicts; with no conflicts the file is
        // written empty.
        for (const std::string& conflict : state.conflicts)
        {
            text += conflict + "\n";
        }
        AddFailure(failures, WriteOutput(step.FileSystem(), destination / Utf8Path(reportName),
                                         std::vector<uint8_t>(text.begin(), text.end())));
    }
    return failures;
}

} // namespace parlo::loc

#pragma once

// GenerateTextLocalizationReport, the report step. With bWordCountReport it appends a row to
// DestinationPath/WordCountReportName (<Target>.csv), writing the header first when the file is
// new: "Date/Time,Word Count,<culture>,..." then "YYYY.MM.DD-HH.MM.SS,<source words>,<translated
// words per culture>". With bConflictReport it writes DestinationPath/ConflictReportName listing
// the keys found with two different source texts during this run's gather (empty when none).
// Settings: SourcePath, DestinationPath, ManifestName, ArchiveName, CulturesToGenerate,
// NativeCulture (optional), bWordCountReport, WordCountReportName, bConflictReport,
// ConflictReportName.

#include "LocalizationTools/Commandlets/CommandletStep.h"
#include "LocalizationTools/Data/Archive.h"
#include "LocalizationTools/Data/Manifest.h"

#include <map>
#include <string>
#include <vector>

namespace parlo::loc
{

struct WordCounts
{
    size_t sourceWords = 0;
    std::map<std::string, size_t> translatedWords; // by culture
};

// Counts the words of every manifest context's source text, and for each culture the words of
// those that have a non-empty translation of that source in the culture's archive (all of them
// for the native culture).
WordCounts CountManifestWords(const Manifest& manifest, const std::map<std::string, Archive>& archives,
                              const std::string& nativeCulture);

// The report text after adding one row to `existing` (the current file's text, or empty): the
// header gains a column for a culture it lacks (earlier rows get 0 there); a column of a culture no
// longer generated gets 0 in the new row. Lines end with "\n".
std::string AppendWordCountRow(const std::string& existing, const std::string& timestamp,
                               const std::vector<std::string>& cultures, const WordCounts& counts);

// The local time in the report's form, "YYYY.MM.DD-HH.MM.SS".
std::string ReportTimestampNow();

// Runs the step with `timestamp` as the row's date. A word-count report that exists but cannot be
// read fails the step and is left as it is (its earlier rows are never lost).
Status RunGenerateTextLocalizationReport(const CommandletStep& step, const GatherState& state,
                                         const std::string& timestamp);

} // namespace parlo::loc

#pragma once

// GatherTextFromSource: finds LOCTEXT("Key", "Text") (in the namespace of the enclosing
// #define LOCTEXT_NAMESPACE "Ns") and NSLOCTEXT("Ns", "Key", "Text") in the project's source and
// config files. Settings: SearchDirectoryPaths and IncludePathFilters (folders or path wildcards
// to search), ExcludePathFilters (path wildcards to skip), FileNameFilters (file name wildcards
// such as *.cpp), ShouldGatherFromEditorOnlyData (whether texts inside #if WITH_EDITOR /
// WITH_EDITORONLY_DATA blocks count).

#include "LocalizationTools/Commandlets/CommandletStep.h"
#include "LocalizationTools/Data/LocJson.h"

#include <string>
#include <string_view>
#include <vector>

namespace parlo::loc
{

struct SourceTextMatch
{
    std::string ns;
    std::string key;
    std::string source;
    int line = 0;
};

struct SourceScan
{
    std::vector<SourceTextMatch> texts;
    std::vector<std::string> warnings; // "line N: ..." for macros that could not be read
};

// Scans one file's text. Comments, string literals outside the macros and preprocessor lines are
// skipped; the macros' arguments must be string literals (adjacent literals are joined, C escapes
// undone).
SourceScan ScanSourceText(std::string_view text, bool gatherEditorOnlyData);

// Matches `text` against a wildcard pattern ('*' any run of characters, '?' one), ignoring ASCII
// case as the engine does on its main platform.
bool MatchesWildcard(std::string_view pattern, std::string_view text);

// Runs the step: adds what it finds to `state.texts` and the files it read to `state.scannedFiles`.
Status RunGatherTextFromSource(const CommandletStep& step, GatherState& state);

} // namespace parlo::loc

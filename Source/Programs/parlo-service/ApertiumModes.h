#pragma once

// The Apertium language pairs installed on this machine, and the pipelines their mode files
// describe. A mode file is one shell pipeline ("lt-proc 'x.bin' | apertium-tagger -g $2 'y.prob' |
// ..."); the service never hands it to a shell: it reads the programs and their arguments out of
// it and starts them itself, each with the null-flush switch so that one long-lived pipeline can
// translate text after text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::service
{

struct ApertiumPair
{
    std::string mode;           // the mode's name, e.g. "eng-spa"
    std::string sourceLanguage; // two-letter code, e.g. "en"
    std::string targetLanguage; // two-letter code, e.g. "es"
    std::filesystem::path modeFile;
};

using CommandLine = std::vector<std::string>;

// The plain "<source>-<target>.mode" files of `modesFolder` whose two codes are known languages,
// sorted by name. Variants ("eng-cat_valencia", "en-eo-bytecode") are left out. An absent folder
// gives no pairs.
std::vector<ApertiumPair> ListApertiumPairs(const std::filesystem::path& modesFolder);

// Reads a mode file's pipeline into one argument vector per program, with "-z" (null flush)
// inserted after each program name, "$1" replaced by the generator's switch for output without
// unknown-word marks, and "$2" dropped. Refuses anything but programs, single- or double-quoted
// arguments and "|" (redirections, command substitution, other variables, ";" or "&"), with the
// reason in `error`.
std::optional<std::vector<CommandLine>> ParseModePipeline(std::string_view modeText, std::string& error);

// The two-letter language code of a culture name or language code: "es-MX" -> "es", "eng" -> "en",
// "zh-Hans" -> "zh". Empty when the code is not one this service knows.
std::string LanguageOfCulture(std::string_view culture);

} // namespace parlo::service

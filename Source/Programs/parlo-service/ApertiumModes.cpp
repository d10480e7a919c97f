/*
 * Maps culture names to two-letter language codes, finds Apertium translation pairs in a modes
 * folder, and turns a mode file's shell pipeline into argument lists a program can run directly.
 * Pair discovery reads each ".mode" file's stem as "source-target" and keeps it only when both
 * halves are known codes. Pipeline parsing first splits at unquoted pipes. It then splits each
 * stage into words with a small quote-aware tokenizer that refuses shell syntax it cannot
 * reproduce without a shell. Finally it inserts "-z" after each program and rewrites the $1 and $2
 * placeholders.
 */
#include "Programs/parlo-service/ApertiumModes.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

namespace parlo::service
{
namespace
{

// One table row, with the two-letter code that LanguageOfCulture returns and the three-letter code
// it also accepts.
struct LanguageCodes
{
    const char* twoLetter;
    const char* threeLetter;
};

// Languages that Apertium pairs or game projects commonly name, by ISO 639-1 and 639-3 code.
constexpr LanguageCodes kLanguages[] = {
    {"an", "arg"}, {"ar", "ara"}, {"ast", "ast"}, {"be", "bel"}, {"bg", "bul"}, {"br", "bre"}, {"ca", "cat"},
    {"cs", "ces"}, {"cy", "cym"}, {"da", "dan"},  {"de", "deu"}, {"el", "ell"}, {"en", "eng"}, {"eo", "epo"},
    {"es", "spa"}, {"et", "est"}, {"eu", "eus"},  {"fi", "fin"}, {"fr", "fra"}, {"ga", "gle"}, {"gl", "glg"},
    {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"},  {"hu", "hun"}, {"id", "ind"}, {"is", "isl"}, {"it", "ita"},
    {"ja", "jpn"}, {"kk", "kaz"}, {"ko", "kor"},  {"lt", "lit"}, {"lv", "lav"}, {"mk", "mkd"}, {"ms", "msa"},
    {"mt", "mlt"}, {"nb", "nob"}, {"nl", "nld"},  {"nn", "nno"}, {"oc", "oci"}, {"pl", "pol"}, {"pt", "por"},
    {"ro", "ron"}, {"ru", "rus"}, {"sk", "slk"},  {"sl", "slv"}, {"sq", "sqi"}, {"sr", "srp"}, {"sv", "swe"},
    {"th", "tha"}, {"tr", "tur"}, {"uk", "ukr"},  {"ur", "urd"}, {"vi", "vie"}, {"zh", "zho"},
};

std::string Lowered(std::string_view text)
{
    std::string out(text);
    // The unsigned char parameter keeps std::tolower defined for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Splits one stage of the pipeline into words, honouring quotes. Nothing is expanded.
bool SplitWords(std::string_view stage, std::vector<std::string>& words, std::string& error)
{
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < stage.size(); ++i)
    {
        const char c = stage[i];
        // Whitespace ends the current word, and runs of it collapse, so "a  b" gives two words.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        {
            if (inWord)
            {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
            continue;
        }
        // Set before quote handling, so an empty quoted string such as '' still yields an empty
        // word.
        inWord = true;
        if (c == '\'' || c == '"')
        {
            // Nothing is escaped inside quotes; the quoted part runs to the next identical quote
            // character.
            const size_t close = stage.find(c, i + 1);
            if (close == std::string_view::npos)
            {
                error = "unterminated quote";
                return false;
            }
            const std::string_view quoted = stage.substr(i + 1, close - i - 1);
            // Single-quoted text is taken literally. Double-quoted text containing $, a backtick
            // or a backslash is refused because a shell would expand it.
            if (c == '"' && quoted.find_first_of("$`\\") != std::string_view::npos)
            {
                error = "expansion inside double quotes";
                return false;
            }
            // A quoted part joins the text next to it, so a'b c'd becomes the single word "ab cd".
            word += quoted;
            i = close;
            continue;
        }
        // '$' is not refused here, so "$1" and "$2" reach ParseModePipeline, and '|' never arrives
        // because SplitStages has already cut there.
        if (std::string_view(";&<>`\\(){}*?").find(c) != std::string_view::npos)
        {
            error = std::string("unsupported shell character '") + c + "'";
            return false;
        }
        word += c;
    }
    if (inWord)
    {
        words.push_back(word);
    }
    return true;
}

// Splits the pipeline at "|" outside quotes.
std::vector<std::string_view> SplitStages(std::string_view text)
{
    // Tracks the open quote so a pipe inside quotes does not split. An unclosed quote stays open
    // to the end, and SplitWords then reports it.
    std::vector<std::string_view> stages;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            quote = c == quote ? 0 : quote;
        }
        else if (c == '\'' || c == '"')
        {
            quote = c;
        }
        else if (c == '|')
        {
            stages.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last stage is always added, so empty text or "a||b" produces an empty stage, which
    // ParseModePipeline rejects.
    stages.push_back(text.substr(start));
    return stages;
}

} // namespace

std::string LanguageOfCulture(std::string_view culture)
{
    // With no separator, npos keeps the whole name. "pt-BR" gives "pt", and "ENG_us" is lowered to
    // "eng" and returned as "en"; unknown languages give an empty string.
    const size_t separator = culture.find_first_of("-_");
    const std::string language = Lowered(culture.substr(0, separator));
    for (const LanguageCodes& codes : kLanguages)
    {
        if (language == codes.twoLetter || language == codes.threeLetter)
        {
            return codes.twoLetter;
        }
    }
    return std::string();
}

std::vector<ApertiumPair> ListApertiumPairs(const std::filesystem::path& modesFolder)
{
    std::vector<ApertiumPair> pairs;
    std::error_code ec;
    // Any directory error ends the scan quietly, so an unreadable or missing folder yields
    // whatever was found so far, possibly nothing.
    for (std::filesystem::directory_iterator it(modesFolder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::filesystem::path& path = it->path();
        if (path.extension() != ".mode" || !it->is_regular_file(ec))
        {
            continue;
        }
        const std::string mode = path.stem().string();
        const size_t dash = mode.find('-');
        // Exactly one dash and no underscore, so "eng-spa" passes, while "eng-spa-anmor" and
        // "eng-spa_US" are skipped.
        if (dash == std::string::npos || mode.find('-', dash + 1) != std::string::npos ||
            mode.find('_') != std::string::npos)
        {
            continue;
        }
        // Only exact codes name a pair: "eng-spa" yes, "eng-spa_US" (skipped above) no.
        const std::string source = mode.substr(0, dash);
        const std::string target = mode.substr(dash + 1);
        const std::string sourceLanguage = LanguageOfCulture(source);
        const std::string targetLanguage = LanguageOfCulture(target);
        if (sourceLanguage.empty() || targetLanguage.empty() || source.size() > 3 || target.size() > 3)
        {
            continue;
        }
        // The stem is kept as the mode name, with both languages in two-letter form: "eng-spa"
        // gives source "en" and target "es".
        pairs.push_back({mode, sourceLanguage, targetLanguage, path});
    }
    // Sorted by mode name so the result does not depend on directory enumeration order.
    std::sort(pairs.begin(), pairs.end(),
              [](const ApertiumPair& a, const ApertiumPair& b) { return a.mode < b.mode; });
    return pairs;
}

std::optional<std::vector<CommandLine>> ParseModePipeline(std::string_view modeText, std::string& error)
{
    std::vector<CommandLine> pipeline;
    for (const std::string_view stage : SplitStages(modeText))
    {
        std::vector<std::string> words;
        if (!SplitWords(stage, words, error))
        {
            return std::nullopt;
        }
        if (words.empty())
        {
            error = "empty pipeline stage";
            return std::nullopt;
        }
        // Every stage gets "-z" straight after the program name, before its own arguments.
        CommandLine command{words[0], "-z"};
        for (size_t i = 1; i < words.size(); ++i)
        {
            // Only the exact words are placeholders: "$1" becomes "-n" and "$2" is dropped. For
            // example, "lt-proc $1 x.bin" gives {"lt-proc", "-z", "-n", "x.bin"}, while "$1x" is
            // refused below.
            if (words[i] == "$1")
            {
                command.push_back("-n");
            }
            else if (words[i] == "$2")
            {
                continue;
            }
            else if (words[i].find('$') != std::string::npos)
            {
                error = "unsupported variable in '" + words[i] + "'";
                return std::nullopt;
            }
            else
            {
                command.push_back(words[i]);
            }
        }
        pipeline.push_back(std::move(command));
    }
    return pipeline;
}

} // namespace parlo::service

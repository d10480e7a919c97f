/*
 * Gathers localizable texts from C and C++ source files. RunGatherTextFromSource picks files using
 * folder, include and exclude wildcards plus file-name filters, decodes each file, and hands its
 * text to ScanSourceText. ScanSourceText's Scanner walks the characters once, tracking the current
 * line, the LOCTEXT_NAMESPACE define and a stack of #if blocks. Each LOCTEXT or NSLOCTEXT call
 * whose arguments are string literals becomes a match with namespace, key, source text and line;
 * malformed calls become warnings. Matches are appended to the shared GatherState with a "file -
 * line N" location, and each file that was read is recorded in scannedFiles.
 */
#include "LocalizationTools/Commandlets/SourceGatherStep.h"
#include "EngineLayer/Core/Utf8Path.h"

#include "EngineLayer/Core/TextEncoding.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace parlo::loc
{
namespace
{

// ASCII letters and underscore only; bytes of non-ASCII UTF-8 never start or continue an
// identifier.
bool IsIdentStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsIdentChar(char c)
{
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

char Lower(char c)
{
    // ASCII-only lower-casing that does not depend on the locale, unlike std::tolower.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Picks 1 to 4 bytes by range. Example: 0xE9 is below 0x800, so it becomes 0xC0|0x03 and
// 0x80|0x29, that is 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80)
    {
        out += static_cast<char>(cp);
    }
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A preprocessor #if block: whether it is an editor-only block whose branch is being skipped.
struct Conditional
{
    // Set only for a block opened by an editor-only condition; an #else or #elif clears it.
    bool editorOnly = false;
    // True only when the block is editor-only and editor-only data is not being gathered.
    bool skipping = false;
};

// Run moves its result out, so each Scanner serves one scan; ScanSourceText builds a fresh one per
// call.
class Scanner
{
public:
    Scanner(std::string_view text, bool gatherEditorOnly) : text_(text), gatherEditorOnly_(gatherEditorOnly)
    {
    }

    SourceScan Run()
    {
        // Stays true while only spaces, tabs or '\r' precede on the line, so '#' is a directive
        // only as the first non-blank character of a line.
        bool atLineStart = true;
        while (pos_ < text_.size())
        {
            const char c = text_[pos_];
            if (c == '\n')
            {
                ++line_;
                ++pos_;
                atLineStart = true;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r')
            {
                ++pos_;
                continue;
            }
            if (c == '#' && atLineStart)
            {
                Directive();
                continue;
            }
            atLineStart = false;
            // Inside a skipped block no macro is read, but comments and literals are still passed
            // over whole.
            if (Skipping())
            {
                SkipOther();
            }
            else if (c == '/' && Peek(1) == '/')
            {
                SkipLine();
            }
            else if (c == '/' && Peek(1) == '*')
            {
                SkipBlockComment();
            }
            else if (c == '"' || c == '\'')
            {
                // Literals are read only to step past them, so a LOCTEXT inside a string is never
                // matched.
                std::string ignored;
                ReadQuoted(c, ignored);
            }
            else if (IsIdentStart(c))
            {
                Identifier();
            }
            else
            {
                ++pos_;
            }
        }
        return std::move(result_);
    }

private:
    char Peek(size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

    bool Skipping() const
    {
        // A block skips if any enclosing block skips: an #if 1 nested in a skipped #if WITH_EDITOR
        // is skipped too.
        return std::any_of(conditionals_.begin(), conditionals_.end(),
                           [](const Conditional& c) { return c.skipping; });
    }

    void Warn(int line, const std::string& message)
    {
        // The line given is where the macro name started, not where parsing stopped.
        result_.warnings.push_back("line " + std::to_string(line) + ": " + message);
    }

    // Skips what a skipped block holds, still following comments and strings so that a '#' inside
    // them is not taken for a directive.
    void SkipOther()
    {
        const char c = text_[pos_];
        if (c == '/' && Peek(1) == '/')
        {
            SkipLine();
        }
        else if (c == '/' && Peek(1) == '*')
        {
            SkipBlockComment();
        }
        else if (c == '"' || c == '\'')
        {
            std::string ignored;
            ReadQuoted(c, ignored);
        }
        else
        {
            ++pos_;
        }
    }

    void SkipLine()
    {
        // Stops on the '\n' without consuming it, so the main loop counts the line and resets
        // atLineStart.
        while (pos_ < text_.size() && text_[pos_] != '\n')
        {
            ++pos_;
        }
    }

    void SkipBlockComment()
    {
        pos_ += 2;
        while (pos_ < text_.size() && !(text_[pos_] == '*' && Peek(1) == '/'))
        {
            if (text_[pos_] == '\n')
            {
                ++line_;
            }
            ++pos_;
        }
        pos_ = std::min(pos_ + 2, text_.size());
    }

    void SkipSpaceAndComments()
    {
        // Used between macro tokens, where newlines and comments may appear; newlines are counted
        // into line_.
        while (pos_ < text_.size())
        {
            const char c = text_[pos_];
            if (c == '\n')
            {
                ++line_;
                ++pos_;
            }
            else if (c == ' ' || c == '\t' || c == '\r')
            {
                ++pos_;
            }
            else if (c == '/' && Peek(1) == '/')
            {
                SkipLine();
            }
            else if (c == '/' && Peek(1) == '*')
            {
                SkipBlockComment();
            }
            else
            {
                return;
            }
        }
    }

    // Reads a quoted literal starting at the quote, undoing C escapes. A literal ends at its closing
    // quote or, unterminated, at the end of the line. Returns whether it was closed.
    bool ReadQuoted(char quote, std::string& out)
    {
        ++pos_;
        while (pos_ < text_.size())
        {
            const char c = text_[pos_];
            if (c == quote)
            {
                ++pos_;
                return true;
            }
            // An unterminated literal stops before the newline so the caller still counts that
            // line.
            if (c == '\n')
            {
                return false;
            }
            // A backslash that is the text's last character is kept as an ordinary character.
            if (c == '\\' && pos_ + 1 < text_.size())
            {
                Escape(out);
                continue;
            }
            out += c;
            ++pos_;
        }
        return false;
    }

    void Escape(std::string& out)
    {
        // The caller has checked that a character follows the backslash.
        const char e = text_[pos_ + 1];
        pos_ += 2;
        switch (e)
        {
        case 'n':
            out += '\n';
            return;
        case 'r':
            out += '\r';
            return;
        case 't':
            out += '\t';
            return;
        case '0':
            out += '\0';
            return;
        case '\n':
            ++line_; // a line continuation inside the literal
            return;
        case 'x':
        case 'u':
        case 'U':
        {
            const size_t maxDigits = e == 'x' ? 2 : (e == 'u' ? 4 : 8);
            uint32_t cp = 0;
            size_t digits = 0;
            while (digits < maxDigits && pos_ < text_.size() &&
                   std::isxdigit(static_cast<unsigned char>(text_[pos_])))
            {
                const char d = Lower(text_[pos_++]);
                cp = cp * 16 + static_cast<uint32_t>(d <= '9' ? d - '0' : d - 'a' + 10);
                ++digits;
            }
            AppendUtf8(out, cp);
            return;
        }
        default:
            out += e; // \" \' \\ \? and anything else stand for themselves
        }
    }

    std::string ReadIdentifier()
    {
        // Reads the whole identifier, so MY_LOCTEXT or LOCTEXTX is one name and never matches.
        const size_t start = pos_;
        while (pos_ < text_.size() && IsIdentChar(text_[pos_]))
        {
            ++pos_;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    // One macro argument: one or more adjacent string literals (with an optional TEXT(...) around
    // them). Returns nothing when the argument is something else.
    std::optional<std::string> StringArgument()
    {
        SkipSpaceAndComments();
        bool wrapped = false;
        // TEXT counts only as a whole identifier. When no '(' follows it, the position is restored
        // and the argument fails.
        if (text_.substr(pos_, 4) == "TEXT" && !IsIdentChar(Peek(4)))
        {
            const size_t save = pos_;
            pos_ += 4;
            SkipSpaceAndComments();
            if (Peek(0) != '(')
            {
                pos_ = save;
                return std::nullopt;
            }
            ++pos_;
            wrapped = true;
        }
        std::string value;
        bool any = false;
        // Adjacent literals are joined as in C, so "Quit " "game" gives "Quit game". The loop
        // leaves pos_ on the next non-blank character, which the caller checks against ',' or ')'.
        while (true)
        {
            SkipSpaceAndComments();
            if (Peek(0) != '"')
            {
                break;
            }
            if (!ReadQuoted('"', value))
            {
                return std::nullopt;
            }
            any = true;
        }
        if (wrapped)
        {
            if (Peek(0) != ')')
            {
                return std::nullopt;
            }
            ++pos_;
            SkipSpaceAndComments();
        }
        // An argument with no literal, such as a variable or a bare TEXT(), fails.
        if (!any)
        {
            return std::nullopt;
        }
        return value;
    }

    void Identifier()
    {
        // Taken before the arguments are read, since they may span several lines.
        const int line = line_;
        const std::string name = ReadIdentifier();
        if (name != "LOCTEXT" && name != "NSLOCTEXT")
        {
            return;
        }
        const size_t afterName = pos_;
        SkipSpaceAndComments();
        // A name without '(' is an ordinary use, such as inside a #define, and scanning resumes
        // right after the name.
        if (Peek(0) != '(')
        {
            pos_ = afterName;
            return;
        }
        ++pos_;
        // LOCTEXT takes a key and a source; NSLOCTEXT takes a namespace, a key and a source.
        const size_t argCount = name == "LOCTEXT" ? 2 : 3;
        std::vector<std::string> args;
        for (size_t i = 0; i < argCount; ++i)
        {
            std::optional<std::string> arg = StringArgument();
            const char expected = i + 1 < argCount ? ',' : ')';
            // Each argument but the last must be followed by ',' and the last by ')'. Anything
            // else, including an extra argument, warns and drops the whole call.
            if (!arg || Peek(0) != expected)
            {
                Warn(line, name + " whose arguments are not " + std::to_string(argCount) +
                               " string literals; skipped");
                return;
            }
            ++pos_;
            args.push_back(std::move(*arg));
        }
        SourceTextMatch match;
        match.line = line;
        if (name == "LOCTEXT")
        {
            // LOCTEXT uses the latest #define LOCTEXT_NAMESPACE still in effect; before any define
            // or after an #undef it is skipped.
            if (!namespace_)
            {
                Warn(line, "LOCTEXT with no LOCTEXT_NAMESPACE defined; skipped");
                return;
            }
            match.ns = *namespace_;
            match.key = args[0];
            match.source = args[1];
        }
        else
        {
            match.ns = args[0];
            match.key = args[1];
            match.source = args[2];
        }
        // Only an empty key is refused; an empty source text is still gathered.
        if (match.key.empty())
        {
            Warn(line, name + " with an empty key; skipped");
            return;
        }
        result_.texts.push_back(std::move(match));
    }

    // A preprocessor line (with its continuations): tracks LOCTEXT_NAMESPACE and editor-only blocks.
    void Directive()
    {
        std::string directive;
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '\n')
        {
            if (text_[pos_] == '\\' && Peek(1) == '\n')
            {
                pos_ += 2;
                ++line_;
                directive += ' ';
                continue;
            }
            if (text_[pos_] == '\\' && Peek(1) == '\r' && Peek(2) == '\n')
            {
                pos_ += 3;
                ++line_;
                directive += ' ';
                continue;
            }
            if (text_[pos_] == '/' && Peek(1) == '/')
            {
                SkipLine();
                break;
            }
            if (text_[pos_] == '/' && Peek(1) == '*')
            {
                SkipBlockComment();
                directive += ' ';
                continue;
            }
            directive += text_[pos_++];
        }
        const std::vector<std::string> words = Words(directive);
        if (words.empty())
        {
            return;
        }
        const std::string& command = words[0];
        if (command == "if" || command == "ifdef" || command == "ifndef")
        {
            Conditional c;
            // #ifndef never opens an editor-only block, so code under "#ifndef WITH_EDITOR" is
            // scanned normally.
            c.editorOnly = command != "ifndef" && IsEditorOnlyCondition(words);
            c.skipping = c.editorOnly && !gatherEditorOnly_;
            conditionals_.push_back(c);
        }
        else if ((command == "else" || command == "elif") && !conditionals_.empty())
        {
            Conditional& c = conditionals_.back();
            c.skipping = false;
            c.editorOnly = false;
        }
        else if (command == "endif" && !conditionals_.empty())
        {
            conditionals_.pop_back();
        }
        else if (Skipping())
        {
            return;
        }
        else if (command == "define" && words.size() >= 3 && words[1] == "LOCTEXT_NAMESPACE")
        {
            // 17 is the length of "LOCTEXT_NAMESPACE". The namespace is the text between the first
            // and last quote after it, so #define LOCTEXT_NAMESPACE "Menu" sets Menu. Without a
            // quoted pair the previous namespace stays.
            const std::string rest = directive.substr(directive.find("LOCTEXT_NAMESPACE") + 17);
            const size_t open = rest.find('"');
            const size_t close = rest.rfind('"');
            if (open != std::string::npos && close > open)
            {
                namespace_ = rest.substr(open + 1, close - open - 1);
            }
        }
        else if (command == "undef" && words.size() >= 2 && words[1] == "LOCTEXT_NAMESPACE")
        {
            namespace_.reset();
        }
    }

    // Keeps runs of identifier characters and a "\"" word for each quote, and drops everything
    // else. Example: define LOCTEXT_NAMESPACE "Menu" gives define, LOCTEXT_NAMESPACE, ", Menu, ".
    static std::vector<std::string> Words(const std::string& directive)
    {
        std::vector<std::string> words;
        std::string word;
        for (char c : directive)
        {
            if (IsIdentChar(c))
            {
                word += c;
            }
            else
            {
                if (!word.empty())
                {
                    words.push_back(word);
                }
                word.clear();
                if (c == '"')
                {
                    words.emplace_back("\"");
                }
            }
        }
        if (!word.empty())
        {
            words.push_back(word);
        }
        return words;
    }

    // "#if WITH_EDITOR", "#if WITH_EDITORONLY_DATA", "#ifdef WITH_EDITOR", "#if defined(WITH_EDITOR)".
    static bool IsEditorOnlyCondition(const std::vector<std::string>& words)
    {
        // Drops the command and a leading "defined". Parentheses are not words, so "#if
        // defined(WITH_EDITOR)" leaves only WITH_EDITOR. Any further word, as in "#if WITH_EDITOR
        // && X", makes the block an ordinary one.
        std::vector<std::string> rest(words.begin() + 1, words.end());
        if (!rest.empty() && rest[0] == "defined")
        {
            rest.erase(rest.begin());
        }
        return rest.size() == 1 && (rest[0] == "WITH_EDITOR" || rest[0] == "WITH_EDITORONLY_DATA");
    }

    // A view: the text must stay valid for the whole Run.
    std::string_view text_;
    bool gatherEditorOnly_;
    // Byte offset of the next character to read; line_ is the 1-based line that holds it.
    size_t pos_ = 0;
    int line_ = 1;
    // The current LOCTEXT_NAMESPACE value; empty optional when none is defined.
    std::optional<std::string> namespace_;
    // Open #if blocks, innermost last.
    std::vector<Conditional> conditionals_;
    SourceScan result_;
};

bool MatchesAnyName(const std::vector<std::string>& patterns, const std::string& name)
{
    // False for an empty pattern list, so with no ExcludePathFilters no file is excluded.
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return MatchesWildcard(p, name); });
}

} // namespace

SourceScan ScanSourceText(std::string_view text, bool gatherEditorOnlyData)
{
    return Scanner(text, gatherEditorOnlyData).Run();
}

// ASCII letters match case-insensitively, '?' matches any one character, and '*' matches any run,
// including an empty one and one containing '/'. On a mismatch the last '*' is retried one
// character further on. Example: "*.h" against "a.b.h" first matches "." and then fails at "b"; it
// restarts after "a." and matches.
bool MatchesWildcard(std::string_view pattern, std::string_view text)
{
    // Iterative matching with one backtracking point for the last '*'.
    size_t p = 0;
    size_t t = 0;
    size_t starP = std::string_view::npos;
    size_t starT = 0;
    while (t < text.size())
    {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(text[t])))
        {
            ++p;
            ++t;
        }
        else if (p < pattern.size() && pattern[p] == '*')
        {
            starP = p++;
            starT = t;
        }
        else if (starP != std::string_view::npos)
        {
            p = starP + 1;
            t = ++starT;
        }
        else
        {
            return false;
        }
    }
    // Trailing stars match the empty rest; an empty pattern matches only empty text.
    while (p < pattern.size() && pattern[p] == '*')
    {
        ++p;
    }
    return p == pattern.size();
}

Status RunGatherTextFromSource(const CommandletStep& step, GatherState& state)
{
    // File-name filters are matched against the file name alone; roots and excludes are matched
    // against the whole normalized path.
    const std::vector<std::string> nameFilters = step.Array("FileNameFilters");
    if (nameFilters.empty())
    {
        return Status::InvalidArgument("[" + step.Section() + "] has no FileNameFilters");
    }
    const bool editorOnly = step.Bool("ShouldGatherFromEditorOnlyData", false);

    // Each place to search: a folder and, for an include wildcard, the pattern a file must match.
    struct Root
    {
        std::filesystem::path folder;
        std::string pattern;
    };
    std::vector<Root> roots;
    for (const std::string& dir : step.Array("SearchDirectoryPaths"))
    {
        const std::filesystem::path folder = step.ResolvePath(dir);
        roots.push_back({folder, Utf8PathText(folder / "*")});
    }
    for (const std::string& include : step.Array("IncludePathFilters"))
    {
        const std::string pattern = Utf8PathText(step.ResolvePath(include));
        const size_t wild = pattern.find_first_of("*?");
        const std::string fixed = wild == std::string::npos ? pattern : pattern.substr(0, wild);
        const std::filesystem::path folder = Utf8Path(fixed.substr(0, fixed.rfind('/') + 1));
        roots.push_back({folder, pattern});
    }
    if (roots.empty())
    {
        return Status::InvalidArgument("[" + step.Section() +
                                       "] has no SearchDirectoryPaths or IncludePathFilters");
    }
    std::vector<std::string> excludes;
    for (const std::string& exclude : step.Array("ExcludePathFilters"))
    {
        excludes.push_back(Utf8PathText(step.ResolvePath(exclude)));
    }

    IFileSystem& fileSystem = step.FileSystem();
    // A set, so a file reached through several roots is read once, and files are read in sorted
    // path order.
    std::set<std::string> files;
    for (const Root& root : roots)
    {
        // A missing folder is reported but does not fail the step.
        if (!fileSystem.FolderExists(Utf8PathText(root.folder)))
        {
            LogF(LogGatherText, LogVerbosity::Display,
                 "Search folder %s does not exist; nothing gathered there.", Utf8PathText(root.folder).c_str());
            continue;
        }
        const Result<std::vector<std::string>> listed = fileSystem.ListFiles(Utf8PathText(root.folder));
        if (!listed)
        {
            // The texts of the files not read stay in the manifest as they were.
            LogF(LogGatherText, LogVerbosity::Warning, "%s; nothing gathered there.",
                 listed.status().message().c_str());
            continue;
        }
        for (const std::string& listedPath : *listed)
        {
            // Normalized first so that paths with "." or ".." segments compare with the resolved
            // patterns.
            const std::filesystem::path file = Utf8Path(listedPath).lexically_normal();
            const std::string path = Utf8PathText(file);
            if (MatchesWildcard(root.pattern, path) &&
                MatchesAnyName(nameFilters, Utf8PathText(file.filename())) && !MatchesAnyName(excludes, path))
            {
                files.insert(path);
            }
        }
    }

    size_t found = 0;
    for (const std::string& file : files)
    {
        const Result<std::vector<uint8_t>> bytes = ReadLocFileBytes(fileSystem, file);
        const std::string relative = ProjectRelative(step.ProjectDir(), file);
        if (!bytes)
        {
            // An unreadable file is logged and left out of scannedFiles.
            LogF(LogGatherText, LogVerbosity::Warning, "%s; skipped.", bytes.status().message().c_str());
            continue;
        }
        // Recorded even when the file holds no texts.
        state.scannedFiles.insert(relative);
        const SourceScan scan = ScanSourceText(DecodeTextFile(*bytes), editorOnly);
        for (const std::string& warning : scan.warnings)
        {
            LogF(LogGatherText, LogVerbosity::Warning, "%s: %s", relative.c_str(), warning.c_str());
        }
        for (const SourceTextMatch& match : scan.texts)
        {
            state.texts.push_back(GatheredText{match.ns, match.key, match.source,
                                               relative + " - line " + std::to_string(match.line)});
            ++found;
        }
    }
    LogF(LogGatherText, LogVerbosity::Display, "Gathered %zu texts from %zu source files.", found,
         files.size());
    // Listing and reading problems are only logged; the step reports no failure for them.
    return {};
}

} // namespace parlo::loc

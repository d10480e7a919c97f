/*
 * Parses INI-style text into a preamble, meaning the lines before any header, and an ordered list
 * of sections. Each section keeps every line with its original text, so lines that are not key
 * lines are written back as read. A key line may start with a one-character prefix that makes it
 * an operation, and ConfigSection::Values replays a key's lines in order to get its current
 * values. ConfigFile's setters validate names and values first, then replace a key's lines with
 * freshly written ones, and ToText or ToBytes writes the whole file. SetConfigValueInText instead
 * edits one value directly in existing text and keeps every other line and its line end.
 */
#include "EngineLayer/Core/ConfigFile.h"

#include "EngineLayer/Core/TextEncoding.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace parlo
{
namespace
{

// Treats the six C-locale whitespace characters as space; any other byte, including every
// non-ASCII byte, is content.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Returns a view into the same storage, so "  a b \r" becomes "a b" without copying.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
    {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsSpace(s.back()))
    {
        s.remove_suffix(1);
    }
    return s;
}

// Lowers only A-Z, so UTF-8 bytes always compare exactly.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// These characters turn a key line into an operation, and ParseLine casts the character itself to
// ConfigLineOp.
bool IsPrefix(char c)
{
    return c == '+' || c == '-' || c == '.' || c == '!';
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Rejects a blank name, a name with surrounding whitespace, a name containing ']' and a name with
// a line break, which would split the header line.
bool IsWritableSectionName(std::string_view name)
{
    return !Trim(name).empty() && Trim(name) == name && name.find(']') == std::string_view::npos &&
           !HasLineBreak(name);
}

// Rejects keys that would read back differently: ParseLine trims the key, treats a leading prefix
// as an operation and ';' as a comment, and splits at the first '='. A leading '[' could read as a
// header.
bool IsWritableKey(std::string_view key)
{
    return !key.empty() && Trim(key) == key && !IsPrefix(key.front()) && key.front() != ';' &&
           key.front() != '[' && key.find('=') == std::string_view::npos && !HasLineBreak(key);
}

// An opaque line is kept only for its text; IsLineOfKey never matches it.
ConfigLine OpaqueLine(std::string_view text)
{
    ConfigLine line;
    line.isOpaque = true;
    line.text = std::string(text);
    return line;
}

// Quotes the value where needed, so ParseLine reads back the same value from the text.
ConfigLine PlainLine(std::string_view key, std::string_view value)
{
    ConfigLine line;
    line.key = std::string(key);
    line.value = std::string(value);
    line.text = line.key + "=" + QuoteConfigValueIfNeeded(value);
    return line;
}

// Reads one line that is not a section header: a comment, a Key=Value line with an optional
// prefix, or something else that is kept as it is.
ConfigLine ParseLine(std::string_view raw)
{
    const std::string_view trimmed = Trim(raw);
    // Precondition: raw must not be blank, because front() on an empty view is undefined. Both
    // callers skip blank lines first.
    if (trimmed.front() == ';')
    {
        return OpaqueLine(raw);
    }
    // Splits at the first '=', so "Url=a=b" gives the key "Url" and the value "a=b".
    const size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos)
    {
        return OpaqueLine(raw);
    }
    std::string_view key = Trim(trimmed.substr(0, equals));
    ConfigLineOp op = ConfigLineOp::Add;
    // "+ Paths = x" gives the key "Paths", with the op taken from the '+' character.
    if (!key.empty() && IsPrefix(key.front()))
    {
        op = static_cast<ConfigLineOp>(key.front());
        key = Trim(key.substr(1));
    }
    // Lines such as "=x" or "+=x" have no key and stay opaque.
    if (key.empty())
    {
        return OpaqueLine(raw);
    }
    ConfigLine line;
    line.op = op;
    line.key = std::string(key);
    line.value = UnquoteConfigValue(trimmed.substr(equals + 1));
    // The raw text is kept so the line is written back unchanged, while value holds the unquoted
    // form.
    line.text = std::string(raw);
    return line;
}

bool IsLineOfKey(const ConfigLine& line, std::string_view key)
{
    return !line.isOpaque && ConfigNamesEqual(line.key, key);
}

// The name of the section a [Name] line opens; nothing for any other line.
std::optional<std::string_view> SectionHeaderName(std::string_view raw)
{
    // The name is whatever lies between the brackets of the trimmed line, without trimming inside,
    // so "[ a ]" names " a " and "[]" names the empty string.
    const std::string_view trimmed = Trim(raw);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']')
    {
        return trimmed.substr(1, trimmed.size() - 2);
    }
    return std::nullopt;
}

// One line of a text as it is written: its content and its own line end ("\r\n", "\n", or nothing
// for a last line without one).
struct WrittenLine
{
    std::string_view body;
    std::string_view end;
};

// Concatenating every body and end reproduces the text exactly. "a\r\nb" gives {"a", "\r\n"} and
// {"b", ""}; a '\r' that is not before '\n' stays in the body.
std::vector<WrittenLine> SplitWrittenLines(std::string_view text)
{
    std::vector<WrittenLine> lines;
    while (!text.empty())
    {
        const size_t newline = text.find('\n');
        const std::string_view whole =
            text.substr(0, newline == std::string_view::npos ? text.size() : newline + 1);
        text.remove_prefix(whole.size());
        size_t bodyLength = whole.size();
        if (bodyLength > 0 && whole[bodyLength - 1] == '\n')
        {
            --bodyLength;
            if (bodyLength > 0 && whole[bodyLength - 1] == '\r')
            {
                --bodyLength;
            }
        }
        lines.push_back({whole.substr(0, bodyLength), whole.substr(bodyLength)});
    }
    return lines;
}

// Whether the text's last line is blank (it ends in a line end that follows an empty line).
bool EndsWithBlankLine(std::string_view text)
{
    // "x\n\n" and "x\r\n\r\n" give true, "x\n" gives false, and "\n" alone gives true.
    if (text.empty() || text.back() != '\n')
    {
        return false;
    }
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r')
    {
        text.remove_suffix(1);
    }
    return text.empty() || text.back() == '\n';
}

} // namespace

bool ConfigNamesEqual(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string UnquoteConfigValue(std::string_view written)
{
    // An unquoted value is only trimmed.
    std::string_view value = Trim(written);
    if (value.empty() || value.front() != '"')
    {
        return std::string(value);
    }
    // A quoted value loses its opening quote and its closing quote only when that is the last
    // character.
    value.remove_prefix(1);
    if (!value.empty() && value.back() == '"')
    {
        value.remove_suffix(1);
    }
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i)
    {
        // Only a backslash before '"' or '\\' is dropped, so the escaped "a\"b" inside quotes
        // becomes a"b, and any other backslash is kept.
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == '"' || value[i + 1] == '\\'))
        {
            ++i;
        }
        out += value[i];
    }
    return out;
}

std::string QuoteConfigValueIfNeeded(std::string_view value)
{
    // Quotes only where UnquoteConfigValue would otherwise change the value: surrounding
    // whitespace would be trimmed, and a leading '"' would be read as quoting. " x" is written as
    // "\" x\"", and an empty value is left bare.
    if (value.empty() || (!IsSpace(value.front()) && !IsSpace(value.back()) && value.front() != '"'))
    {
        return std::string(value);
    }
    std::string out = "\"";
    for (char c : value)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

// Replays the key's lines in order, matching the key while ignoring ASCII case.
std::vector<std::string> ConfigSection::Values(std::string_view key) const
{
    std::vector<std::string> values;
    for (const ConfigLine& line : lines_)
    {
        if (!IsLineOfKey(line, key))
        {
            continue;
        }
        switch (line.op)
        {
        // Add and AddDuplicate append even a value that is already present.
        case ConfigLineOp::Add:
        case ConfigLineOp::AddDuplicate:
            values.push_back(line.value);
            break;
        case ConfigLineOp::AddUnique:
            if (std::find(values.begin(), values.end(), line.value) == values.end())
            {
                values.push_back(line.value);
            }
            break;
        // Removes only the first equal value. For example, lines giving 1, 2, 1 followed by a
        // removal of 1 leave [2, 1].
        case ConfigLineOp::Remove:
            if (auto it = std::find(values.begin(), values.end(), line.value); it != values.end())
            {
                values.erase(it);
            }
            break;
        case ConfigLineOp::Clear:
            values.clear();
            break;
        }
    }
    return values;
}

// The first value after the replay, which need not come from the first line of the key.
std::optional<std::string> ConfigSection::First(std::string_view key) const
{
    std::vector<std::string> values = Values(key);
    if (values.empty())
    {
        return std::nullopt;
    }
    return std::move(values.front());
}

std::vector<std::string> ConfigSection::Keys() const
{
    std::vector<std::string> keys;
    for (const ConfigLine& line : lines_)
    {
        if (line.isOpaque)
        {
            continue;
        }
        // Keeps the spelling from the key's first line.
        const bool seen = std::any_of(keys.begin(), keys.end(),
                                      [&](const std::string& k) { return ConfigNamesEqual(k, line.key); });
        if (!seen)
        {
            keys.push_back(line.key);
        }
    }
    // Drops keys whose lines cancel out, so Keys matches what Values reports.
    std::erase_if(keys, [this](const std::string& k) { return Values(k).empty(); });
    return keys;
}

// Drops blank lines. Lines before any header go to the preamble, and a later header with the same
// name (ignoring case) continues the existing section, so the two sets of lines merge.
ConfigFile ConfigFile::FromText(std::string_view utf8)
{
    ConfigFile file;
    ConfigSection* current = nullptr;
    while (!utf8.empty())
    {
        const size_t end = utf8.find('\n');
        std::string_view raw = utf8.substr(0, end);
        utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
        // Strips only the '\r' of a CRLF ending.
        if (!raw.empty() && raw.back() == '\r')
        {
            raw.remove_suffix(1);
        }
        const std::string_view trimmed = Trim(raw);
        if (trimmed.empty())
        {
            continue;
        }
        if (const std::optional<std::string_view> name = SectionHeaderName(trimmed))
        {
            current = file.FindSectionMutable(*name);
            if (current == nullptr)
            {
                file.sections_.emplace_back(std::string(*name));
                current = &file.sections_.back();
            }
            continue;
        }
        if (current == nullptr)
        {
            file.preamble_.push_back(OpaqueLine(raw));
            continue;
        }
        current->lines_.push_back(ParseLine(raw));
    }
    return file;
}

ConfigFile ConfigFile::FromBytes(const std::vector<uint8_t>& bytes)
{
    return FromText(DecodeTextFile(bytes));
}

std::vector<std::string> ConfigFile::SectionNames() const
{
    std::vector<std::string> names;
    for (const ConfigSection& s : sections_)
    {
        names.push_back(s.Name());
    }
    return names;
}

const ConfigSection* ConfigFile::FindSection(std::string_view section) const
{
    for (const ConfigSection& s : sections_)
    {
        if (ConfigNamesEqual(s.Name(), section))
        {
            return &s;
        }
    }
    return nullptr;
}

ConfigSection* ConfigFile::FindSectionMutable(std::string_view section)
{
    // The const_cast is sound because this overload is only reached through a non-const object.
    return const_cast<ConfigSection*>(std::as_const(*this).FindSection(section));
}

ConfigSection& ConfigFile::SectionForEdit(std::string_view section)
{
    if (ConfigSection* found = FindSectionMutable(section))
    {
        return *found;
    }
    // Creates a missing section at the end, with the spelling given.
    sections_.emplace_back(std::string(section));
    return sections_.back();
}

std::optional<std::string> ConfigFile::GetString(std::string_view section, std::string_view key) const
{
    const ConfigSection* s = FindSection(section);
    // Gives nothing when the section is missing or the key has no values after the replay.
    return s != nullptr ? s->First(key) : std::nullopt;
}

std::vector<std::string> ConfigFile::GetArray(std::string_view section, std::string_view key) const
{
    const ConfigSection* s = FindSection(section);
    return s != nullptr ? s->Values(key) : std::vector<std::string>{};
}

std::optional<bool> ConfigFile::GetBool(std::string_view section, std::string_view key) const
{
    const std::optional<std::string> value = GetString(section, key);
    if (!value)
    {
        return std::nullopt;
    }
    // Accepts true, 1 and yes, or false, 0 and no, ignoring case; any other value gives nothing.
    for (const char* yes : {"true", "1", "yes"})
    {
        if (ConfigNamesEqual(*value, yes))
        {
            return true;
        }
    }
    for (const char* no : {"false", "0", "no"})
    {
        if (ConfigNamesEqual(*value, no))
        {
            return false;
        }
    }
    return std::nullopt;
}

bool ConfigFile::Set(std::string_view section, std::string_view key, std::string_view value)
{
    return SetArray(section, key, {std::string(value)});
}

bool ConfigFile::SetArray(std::string_view section, std::string_view key,
                          const std::vector<std::string>& values)
{
    // Validates every input before changing anything.
    if (!IsWritableSectionName(section) || !IsWritableKey(key) ||
        std::any_of(values.begin(), values.end(), [](const std::string& v) { return HasLineBreak(v); }))
    {
        return false;
    }
    // An empty list for a missing section has nothing to remove, so no empty section is created.
    if (values.empty() && FindSection(section) == nullptr)
    {
        return true;
    }
    std::vector<ConfigLine>& lines = SectionForEdit(section).lines_;
    const auto first =
        std::find_if(lines.begin(), lines.end(), [&](const ConfigLine& l) { return IsLineOfKey(l, key); });
    // Keeps the file's existing spelling of the key.
    const std::string writtenKey = first != lines.end() ? first->key : std::string(key);
    // Lines before the first match are not erased, so this index still marks where the key was. If
    // the key is not found, the index equals size and the lines are appended. For example,
    // SetArray on A with {3} turns [X=1, A=1, Y=2, A=2] into [X=1, A=3, Y=2].
    size_t at = static_cast<size_t>(first - lines.begin());
    std::erase_if(lines, [&](const ConfigLine& l) { return IsLineOfKey(l, key); });
    at = std::min(at, lines.size());
    std::vector<ConfigLine> fresh;
    for (const std::string& value : values)
    {
        fresh.push_back(PlainLine(writtenKey, value));
    }
    // The new lines replace any prefixed lines, so the key's lines afterwards are only these plain
    // ones.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
    return true;
}

bool ConfigFile::Add(std::string_view section, std::string_view key, std::string_view value)
{
    if (!IsWritableSectionName(section) || !IsWritableKey(key) || HasLineBreak(value))
    {
        return false;
    }
    std::vector<ConfigLine>& lines = SectionForEdit(section).lines_;
    // Searches from the end, so the new line joins the key's other lines instead of going to the
    // end of the section.
    const auto last =
        std::find_if(lines.rbegin(), lines.rend(), [&](const ConfigLine& l) { return IsLineOfKey(l, key); });
    if (last == lines.rend())
    {
        lines.push_back(PlainLine(key, value));
    }
    else
    {
        // last.base() points one past the match, so the insert lands right after it.
        lines.insert(last.base(), PlainLine(last->key, value));
    }
    return true;
}

bool ConfigFile::RemoveValue(std::string_view section, std::string_view key, std::string_view value)
{
    // Works on the replayed values and erases every equal copy, then rewrites the key through
    // SetArray, which turns prefixed lines into plain ones. If the value is absent, it returns
    // false with nothing changed.
    std::vector<std::string> values = GetArray(section, key);
    const size_t before = values.size();
    std::erase(values, std::string(value));
    if (values.size() == before)
    {
        return false;
    }
    return SetArray(section, key, values);
}

bool ConfigFile::RemoveKey(std::string_view section, std::string_view key)
{
    ConfigSection* s = FindSectionMutable(section);
    if (s == nullptr)
    {
        return false;
    }
    // The result reflects the replayed values before the removal, so a key whose lines cancel out
    // has its lines erased but returns false.
    const bool hadValues = !s->Values(key).empty();
    std::erase_if(s->lines_, [&](const ConfigLine& l) { return IsLineOfKey(l, key); });
    return hadValues;
}

bool ConfigFile::RemoveSection(std::string_view section)
{
    // Returns whether any section with that name, ignoring case, was removed.
    return std::erase_if(sections_,
                         [&](const ConfigSection& s) { return ConfigNamesEqual(s.Name(), section); }) > 0;
}

std::string ConfigFile::ToText(ConfigLineEnding ending) const
{
    // Writes the preamble, then each header, its lines and one blank line. Blank lines from the
    // input are not kept, and each line's stored text is written as it is.
    const char* eol = ending == ConfigLineEnding::CrLf ? "\r\n" : "\n";
    std::string text;
    for (const ConfigLine& line : preamble_)
    {
        text += line.text;
        text += eol;
    }
    for (const ConfigSection& section : sections_)
    {
        text += "[" + section.Name() + "]";
        text += eol;
        for (const ConfigLine& line : section.lines_)
        {
            text += line.text;
            text += eol;
        }
        text += eol;
    }
    return text;
}

std::optional<std::string> SetConfigValueInText(std::string_view text, std::string_view section,
                                                std::string_view key, std::string_view value,
                                                ConfigLineEnding ending)
{
    // Gives nothing for names or values that the parser could not read back.
    if (!IsWritableSectionName(section) || !IsWritableKey(key) || HasLineBreak(value))
    {
        return std::nullopt;
    }
    const std::string_view eol = ending == ConfigLineEnding::CrLf ? "\r\n" : "\n";
    const std::vector<WrittenLine> lines = SplitWrittenLines(text);

    // The key's lines in every place the section is written, and the last line that is neither blank
    // nor a comment in the first place it is written (its header at least): a comment at the end of a
    // section is more likely about the next one.
    std::vector<size_t> keyLines;
    // sectionLast is the line after which a new key line goes. It stays empty when the section is
    // not in the text.
    std::optional<size_t> sectionLast;
    bool inSection = false;
    bool inFirstPlace = false;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string_view body = lines[i].body;
        if (Trim(body).empty())
        {
            continue;
        }
        if (const std::optional<std::string_view> name = SectionHeaderName(body))
        {
            // A later header with the same name sets inSection again but not inFirstPlace, so new
            // lines only go into the first occurrence.
            inSection = ConfigNamesEqual(*name, section);
            inFirstPlace = inSection && !sectionLast;
            if (inFirstPlace)
            {
                sectionLast = i;
            }
            continue;
        }
        if (!inSection)
        {
            continue;
        }
        // Comments are not counted, so a new key goes before a comment that closes the section.
        if (inFirstPlace && Trim(body).front() != ';')
        {
            sectionLast = i;
        }
        // Key lines are collected from every occurrence of the section.
        if (IsLineOfKey(ParseLine(body), key))
        {
            keyLines.push_back(i);
        }
    }

    const std::string writtenKey =
        keyLines.empty() ? std::string(key) : ParseLine(lines[keyLines.front()].body).key;
    const std::string keyLine = writtenKey + "=" + QuoteConfigValueIfNeeded(value);
    std::string out;
    out.reserve(text.size() + keyLine.size() + section.size() + 8);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // The first key line is replaced in place and keeps its own line end; the rest are
        // dropped.
        if (!keyLines.empty() && i == keyLines.front())
        {
            out += keyLine;
            out += lines[i].end;
            continue;
        }
        if (std::find(keyLines.begin(), keyLines.end(), i) != keyLines.end())
        {
            continue;
        }
        out += lines[i].body;
        out += lines[i].end;
        if (keyLines.empty() && sectionLast == i)
        {
            // If the section's last line ends the text with no line end, one is added before the
            // new line.
            if (lines[i].end.empty())
            {
                out += eol;
            }
            out += keyLine;
            out += eol;
        }
    }
    // With no such section, the new section is appended after a blank line. "[A]\nx=1" with
    // section B, key k and value v gives "[A]\nx=1\n\n[B]\nk=v\n\n".
    if (!sectionLast)
    {
        if (!out.empty() && out.back() != '\n')
        {
            out += eol;
        }
        if (!out.empty() && !EndsWithBlankLine(out))
        {
            out += eol;
        }
        out += "[" + std::string(section) + "]";
        out += eol;
        out += keyLine;
        out += eol;
        out += eol;
    }
    return out;
}

std::vector<uint8_t> ConfigFile::ToBytes(ConfigLineEnding ending, ConfigEncoding encoding) const
{
    const std::string text = ToText(ending);
    // Auto chooses UTF-16LE with a BOM only when the text has non-ASCII bytes; otherwise the
    // text's UTF-8 bytes are returned as they are.
    const bool utf16 =
        encoding == ConfigEncoding::Utf16LeBom || (encoding == ConfigEncoding::Auto && !IsAscii(text));
    if (utf16)
    {
        return EncodeUtf16LeWithBom(text);
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace parlo

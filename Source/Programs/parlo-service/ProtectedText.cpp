#include "Programs/parlo-service/ProtectedText.h"

#include <algorithm>

namespace parlo::service
{
namespace
{

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNameChar(char c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '.' || c == '-';
}

// Length of the "(...)" that starts at `open`, with nested parentheses and quoted strings
// (backslash and backtick escape the next character); 0 when it is not closed.
size_t MatchParenthesised(std::string_view text, size_t open)
{
    int depth = 0;
    bool inQuotes = false;
    for (size_t i = open; i < text.size(); ++i)
    {
        const char c = text[i];
        if ((c == '\\' || c == '`') && i + 1 < text.size())
        {
            ++i;
        }
        else if (c == '"')
        {
            inQuotes = !inQuotes;
        }
        else if (!inQuotes && c == '(')
        {
            ++depth;
        }
        else if (!inQuotes && c == ')' && --depth == 0)
        {
            return i + 1 - open;
        }
    }
    return 0;
}

// "{Name}" optionally followed by "|modifier(...)", as the engine's text formatter reads them.
size_t MatchFormatArgument(std::string_view text, size_t pos)
{
    size_t close = pos + 1;
    while (close < text.size() && text[close] != '}')
    {
        const char c = text[close];
        if (c == '{' || c == '<' || c == '\r' || c == '\n')
        {
            return 0;
        }
        ++close;
    }
    if (close >= text.size() || close == pos + 1)
    {
        return 0;
    }
    size_t end = close + 1;
    if (end < text.size() && text[end] == '|')
    {
        size_t nameEnd = end + 1;
        while (nameEnd < text.size() && IsAsciiLetter(text[nameEnd]))
        {
            ++nameEnd;
        }
        if (nameEnd > end + 1 && nameEnd < text.size() && text[nameEnd] == '(')
        {
            if (const size_t length = MatchParenthesised(text, nameEnd))
            {
                end = nameEnd + length;
            }
        }
    }
    return end - pos;
}

// "<Name>", "<Name attr=\"v\">", "<Name/>", "</Name>" and the engine's short closing tag "</>".
size_t MatchTag(std::string_view text, size_t pos)
{
    size_t i = pos + 1;
    const bool closing = i < text.size() && text[i] == '/';
    if (closing)
    {
        ++i;
    }
    const size_t nameStart = i;
    if (i < text.size() && (IsAsciiLetter(text[i]) || text[i] == '_'))
    {
        while (i < text.size() && IsNameChar(text[i]))
        {
            ++i;
        }
    }
    const bool hasName = i > nameStart;
    if (!hasName && !closing)
    {
        return 0;
    }
    if (i < text.size() && text[i] == '>')
    {
        return i + 1 - pos;
    }
    if (closing || i >= text.size() || (text[i] != ' ' && text[i] != '/'))
    {
        return 0;
    }
    bool inQuotes = false;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            inQuotes = !inQuotes;
        }
        else if (!inQuotes && c == '>')
        {
            return i + 1 - pos;
        }
        else if (c == '\r' || c == '\n' || (!inQuotes && c == '<'))
        {
            return 0;
        }
    }
    return 0;
}

// "&name;", "&#169;", "&#xA9;".
size_t MatchEntity(std::string_view text, size_t pos)
{
    constexpr size_t kLongestEntity = 32;
    size_t i = pos + 1;
    bool valid = false;
    if (i < text.size() && text[i] == '#')
    {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex)
        {
            ++i;
        }
        const size_t digitsStart = i;
        while (i < text.size() && (IsAsciiDigit(text[i]) || (hex && ((text[i] >= 'a' && text[i] <= 'f') ||
                                                                     (text[i] >= 'A' && text[i] <= 'F')))))
        {
            ++i;
        }
        valid = i > digitsStart;
    }
    else
    {
        const size_t nameStart = i;
        while (i < text.size() && (IsAsciiLetter(text[i]) || (i > nameStart && IsAsciiDigit(text[i]))))
        {
            ++i;
        }
        valid = i > nameStart;
    }
    if (!valid || i >= text.size() || text[i] != ';' || i + 1 - pos > kLongestEntity)
    {
        return 0;
    }
    return i + 1 - pos;
}

// Length of the protected construct starting at `pos`, 0 when none starts there.
size_t MatchConstruct(std::string_view text, size_t pos)
{
    switch (text[pos])
    {
    case '{':
        return MatchFormatArgument(text, pos);
    case '`':
        return pos + 1 < text.size() && (text[pos + 1] == '{' || text[pos + 1] == '}' || text[pos + 1] == '`')
                   ? 2
                   : 0;
    case '<':
        return MatchTag(text, pos);
    case '&':
        return MatchEntity(text, pos);
    case '\r':
        return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    case '\n':
    case '\t':
        return 1;
    default:
        return 0;
    }
}

// How the forms of a modifier are written: plural and ordinal name each form ("one=item"), gender
// and hpp give the forms by position ("He,She").
enum class FormStyle
{
    Named,
    Positional,
};

std::optional<FormStyle> StyleOfModifier(std::string_view modifier)
{
    if (modifier == "plural" || modifier == "ordinal")
    {
        return FormStyle::Named;
    }
    if (modifier == "gender" || modifier == "hpp")
    {
        return FormStyle::Positional;
    }
    return std::nullopt;
}

size_t SkipBlanks(std::string_view text, size_t pos, size_t end)
{
    while (pos < end && (text[pos] == ' ' || text[pos] == '\t'))
    {
        ++pos;
    }
    return pos;
}

bool IsEscape(char c)
{
    return c == '\\' || c == '`';
}

// Where the quoted form that opens at `quote` ends (its closing quote), or `end` when it does not.
size_t QuotedFormEnd(std::string_view text, size_t quote, size_t end)
{
    for (size_t i = quote + 1; i < end; ++i)
    {
        if (IsEscape(text[i]))
        {
            ++i;
        }
        else if (text[i] == '"')
        {
            return i;
        }
    }
    return end;
}

// Where the unquoted form that starts at `pos` ends: at the next comma, or at `end`, that stands
// outside parentheses and quotes, read the way MatchParenthesised reads them.
size_t UnquotedFormEnd(std::string_view text, size_t pos, size_t end)
{
    int depth = 0;
    bool inQuotes = false;
    for (size_t i = pos; i < end; ++i)
    {
        const char c = text[i];
        if (IsEscape(c))
        {
            ++i;
        }
        else if (c == '"')
        {
            inQuotes = !inQuotes;
        }
        else if (!inQuotes && c == '(')
        {
            ++depth;
        }
        else if (!inQuotes && c == ')')
        {
            --depth;
        }
        else if (!inQuotes && depth == 0 && c == ',')
        {
            return i;
        }
    }
    return end;
}

void AddWording(std::vector<FormWording>& wordings, std::string_view text, size_t start, size_t end)
{
    while (start < end && text[start] == ' ')
    {
        ++start;
    }
    while (end > start && text[end - 1] == ' ')
    {
        --end;
    }
    if (end > start)
    {
        wordings.push_back({start, end - start});
    }
}

// Adds the wording of the form text[start, end), cut at escapes and, in named forms, at number
// signs. Format arguments, tags and entities inside it are stepped over whole: their own escapes and
// '#' characters belong to them.
void AddFormWordings(std::vector<FormWording>& wordings, std::string_view text, size_t start, size_t end,
                     FormStyle style)
{
    const std::string_view form = text.substr(0, end);
    size_t runStart = start;
    size_t i = start;
    while (i < end)
    {
        const char c = form[i];
        if (c == '{' || c == '<' || c == '&')
        {
            const size_t length = MatchConstruct(form, i);
            i += std::max<size_t>(length, 1);
        }
        else if (IsEscape(c) || (c == '#' && style == FormStyle::Named))
        {
            AddWording(wordings, text, runStart, i);
            i = std::min(end, i + (c == '#' ? 1 : 2));
            runStart = i;
        }
        else
        {
            ++i;
        }
    }
    AddWording(wordings, text, runStart, end);
}

// The wordings of the forms between the parentheses at `open` and `close`; false when the text
// there is not a list of forms in `style`.
bool ReadForms(std::string_view text, size_t open, size_t close, FormStyle style,
               std::vector<FormWording>& wordings)
{
    std::vector<FormWording> found;
    size_t i = open + 1;
    for (;;)
    {
        i = SkipBlanks(text, i, close);
        if (style == FormStyle::Named)
        {
            const size_t nameStart = i;
            while (i < close && (IsAsciiLetter(text[i]) || IsAsciiDigit(text[i]) || text[i] == '_'))
            {
                ++i;
            }
            const size_t equals = SkipBlanks(text, i, close);
            if (i == nameStart || equals >= close || text[equals] != '=')
            {
                return false;
            }
            i = SkipBlanks(text, equals + 1, close);
        }
        if (i < close && text[i] == '"')
        {
            const size_t quoteEnd = QuotedFormEnd(text, i, close);
            if (quoteEnd >= close)
            {
                return false;
            }
            AddFormWordings(found, text, i + 1, quoteEnd, style);
            i = SkipBlanks(text, quoteEnd + 1, close);
        }
        else
        {
            const size_t formEnd = UnquotedFormEnd(text, i, close);
            AddFormWordings(found, text, i, formEnd, style);
            i = formEnd;
        }
        if (i >= close)
        {
            break;
        }
        if (text[i] != ',')
        {
            return false;
        }
        ++i;
    }
    wordings.insert(wordings.end(), found.begin(), found.end());
    return true;
}

// Real forms number six at most (plural); an argument with more wordings than this is kept whole,
// which also keeps the work of checking replacements (ReplaceFormWordings) in proportion to the text.
constexpr size_t kMostWordings = 32;

// The form wordings of the format argument text[pos, pos + length), if it has a modifier with forms.
void AddArgumentWordings(std::vector<FormWording>& wordings, std::string_view text, size_t pos, size_t length)
{
    const size_t nameClose = text.find('}', pos);
    const size_t bar = nameClose + 1;
    if (bar >= pos + length || text[bar] != '|')
    {
        return;
    }
    const size_t open = text.find('(', bar);
    const size_t close = pos + length - 1;
    const auto style = StyleOfModifier(text.substr(bar + 1, open - bar - 1));
    std::vector<FormWording> found;
    if (style && ReadForms(text, open, close, *style, found) && found.size() <= kMostWordings)
    {
        wordings.insert(wordings.end(), found.begin(), found.end());
    }
}

// `text` without the content of `wordings`.
std::string WithoutWordings(std::string_view text, const std::vector<FormWording>& wordings)
{
    std::string out;
    size_t at = 0;
    for (const FormWording& wording : wordings)
    {
        out += text.substr(at, wording.offset - at);
        at = wording.offset + wording.length;
    }
    out += text.substr(at);
    return out;
}

// The argument, modifier and form names of a format argument with its wording taken out; nothing
// when `argument` is not one whole format argument.
std::optional<std::string> ArgumentFrame(std::string_view argument)
{
    if (argument.empty() || argument[0] != '{' || MatchFormatArgument(argument, 0) != argument.size())
    {
        return std::nullopt;
    }
    std::vector<FormWording> wordings;
    AddArgumentWordings(wordings, argument, 0, argument.size());
    return WithoutWordings(argument, wordings);
}

// ReplaceFormWordings for one format argument: each replacement is kept only if the argument reads
// with the same frame afterwards.
std::string
ReplaceArgumentWordings(std::string_view argument,
                        const std::function<std::optional<std::string>(std::string_view)>& translate)
{
    std::vector<FormWording> wordings;
    AddArgumentWordings(wordings, argument, 0, argument.size());
    std::string result(argument);
    if (wordings.empty())
    {
        return result;
    }
    const std::optional<std::string> frame = ArgumentFrame(argument);
    // From the last wording to the first, so that the offsets of those still to do stay valid.
    for (auto wording = wordings.rbegin(); wording != wordings.rend(); ++wording)
    {
        const std::optional<std::string> translation =
            translate(argument.substr(wording->offset, wording->length));
        if (!translation)
        {
            continue;
        }
        // The spaces around a wording are not part of it; a translator's own are dropped.
        const size_t first = translation->find_first_not_of(' ');
        if (first == std::string::npos)
        {
            continue;
        }
        const size_t last = translation->find_last_not_of(' ');
        std::string candidate = result;
        candidate.replace(wording->offset, wording->length, *translation, first, last + 1 - first);
        if (ArgumentFrame(candidate) == frame)
        {
            result = std::move(candidate);
        }
    }
    return result;
}

void Append(std::vector<TextPiece>& pieces, bool isProtected, std::string_view text)
{
    if (text.empty())
    {
        return;
    }
    if (!pieces.empty() && pieces.back().isProtected == isProtected)
    {
        pieces.back().text += text;
    }
    else
    {
        pieces.push_back({isProtected, std::string(text)});
    }
}

// Adds a translatable run, giving its outer spaces to the protected pieces around it.
void AppendTranslatable(std::vector<TextPiece>& pieces, std::string_view run)
{
    const size_t first = run.find_first_not_of(' ');
    if (first == std::string_view::npos)
    {
        Append(pieces, true, run);
        return;
    }
    const size_t last = run.find_last_not_of(' ');
    Append(pieces, true, run.substr(0, first));
    Append(pieces, false, run.substr(first, last + 1 - first));
    Append(pieces, true, run.substr(last + 1));
}

} // namespace

std::vector<TextPiece> SplitProtected(std::string_view text)
{
    std::vector<TextPiece> pieces;
    size_t runStart = 0;
    size_t pos = 0;
    while (pos < text.size())
    {
        const size_t length = MatchConstruct(text, pos);
        if (length == 0)
        {
            ++pos;
            continue;
        }
        AppendTranslatable(pieces, text.substr(runStart, pos - runStart));
        Append(pieces, true, text.substr(pos, length));
        pos += length;
        runStart = pos;
    }
    AppendTranslatable(pieces, text.substr(runStart));
    return pieces;
}

std::vector<std::string> ProtectedConstructs(std::string_view text)
{
    std::vector<std::string> constructs;
    size_t pos = 0;
    while (pos < text.size())
    {
        const size_t length = MatchConstruct(text, pos);
        if (length == 0)
        {
            ++pos;
            continue;
        }
        const std::string_view construct = text.substr(pos, length);
        const std::vector<FormWording> wordings = FormWordings(construct);
        constructs.push_back(WithoutWordings(construct, wordings));
        for (const FormWording& wording : wordings)
        {
            for (std::string& inner : ProtectedConstructs(construct.substr(wording.offset, wording.length)))
            {
                constructs.push_back(std::move(inner));
            }
        }
        pos += length;
    }
    return constructs;
}

std::vector<FormWording> FormWordings(std::string_view text)
{
    std::vector<FormWording> wordings;
    size_t pos = 0;
    while (pos < text.size())
    {
        const size_t length = MatchConstruct(text, pos);
        if (length == 0)
        {
            ++pos;
            continue;
        }
        if (text[pos] == '{')
        {
            AddArgumentWordings(wordings, text, pos, length);
        }
        pos += length;
    }
    return wordings;
}

std::string ReplaceFormWordings(std::string_view text,
                                const std::function<std::optional<std::string>(std::string_view)>& translate)
{
    std::string result;
    size_t copied = 0;
    size_t pos = 0;
    while (pos < text.size())
    {
        const size_t length = MatchConstruct(text, pos);
        if (length == 0)
        {
            ++pos;
            continue;
        }
        if (text[pos] == '{')
        {
            result += text.substr(copied, pos - copied);
            result += ReplaceArgumentWordings(text.substr(pos, length), translate);
            copied = pos + length;
        }
        pos += length;
    }
    result += text.substr(copied);
    return result;
}

bool HasTranslatableText(const std::vector<TextPiece>& pieces)
{
    for (const TextPiece& piece : pieces)
    {
        if (piece.isProtected)
        {
            continue;
        }
        for (const char c : piece.text)
        {
            if (IsAsciiLetter(c) || static_cast<unsigned char>(c) >= 0x80)
            {
                return true;
            }
        }
    }
    return false;
}

} // namespace parlo::service

#include "Programs/parlo-service/ProtectedText.h"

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
        constructs.emplace_back(text.substr(pos, length));
        pos += length;
    }
    return constructs;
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

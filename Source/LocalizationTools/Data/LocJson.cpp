/*
 * Writes and reads the engine's localization JSON text. Writing walks an ordered Json value
 * recursively, with WriteValue dispatching to WriteObject and WriteArray. These append tabs, CRLF
 * and escaped strings into one output string, and the depth argument carries the indentation.
 * Reading first measures bracket nesting with a string-aware scan and only then parses without
 * exceptions. The file helpers decode or encode through the text-encoding functions, call the
 * file-system port, and rewrap its failures with LocFileFailure so that each message names the
 * file.
 */
#include "LocalizationTools/Data/LocJson.h"

#include "EngineLayer/Core/TextEncoding.h"

#include <algorithm>
#include <cstdio>

namespace parlo::loc
{
namespace
{

constexpr const char* kEol = "\r\n";
// Engine files nest a few levels; a limit keeps hostile input from exhausting the stack of the
// recursive reader and writer.
constexpr size_t kMaxNesting = 256;

void Tabs(std::string& out, int depth)
{
    out.append(static_cast<size_t>(depth), '\t');
}

// Declared ahead because WriteObject and WriteArray recurse back into it.
void WriteValue(std::string& out, const Json& value, int depth);

// `depth` is the tab count of the line holding the opening brace. Fields go at depth+1 and the
// closing brace at depth. An empty object therefore still spans two lines, "{" CRLF tabs "}".
void WriteObject(std::string& out, const Json& object, int depth)
{
    out += '{';
    bool first = true;
    for (const auto& [name, field] : object.items())
    {
        if (!first)
        {
            out += ',';
        }
        first = false;
        out += kEol;
        Tabs(out, depth + 1);
        // Field names are escaped with the same rules as string values.
        out += '"' + EscapeLocJsonString(name) + "\":";
        // An object-valued field opens on the next line at the field's own indentation. Arrays and
        // scalars follow ": " on the same line.
        if (field.is_object())
        {
            out += kEol;
            Tabs(out, depth + 1);
            WriteObject(out, field, depth + 1);
        }
        else
        {
            out += ' ';
            WriteValue(out, field, depth + 1);
        }
    }
    out += kEol;
    Tabs(out, depth);
    out += '}';
}

void WriteArray(std::string& out, const Json& array, int depth)
{
    out += '[';
    // An empty array stays "[]" on one line, unlike an empty object.
    if (array.empty())
    {
        out += ']';
        return;
    }
    bool first = true;
    for (const Json& item : array)
    {
        if (!first)
        {
            out += ',';
        }
        first = false;
        out += kEol;
        Tabs(out, depth + 1);
        WriteValue(out, item, depth + 1);
    }
    out += kEol;
    Tabs(out, depth);
    out += ']';
}

void WriteValue(std::string& out, const Json& value, int depth)
{
    if (value.is_object())
    {
        WriteObject(out, value, depth);
    }
    else if (value.is_array())
    {
        WriteArray(out, value, depth);
    }
    else if (value.is_string())
    {
        out += '"' + EscapeLocJsonString(value.get_ref<const std::string&>()) + '"';
    }
    else
    {
        // dump() writes these scalars in nlohmann's compact form, for example 2, true or null.
        out += value.dump(); // numbers, true, false, null
    }
}

// The deepest nesting of objects and arrays in JSON text (brackets inside strings do not count).
size_t NestingDepth(std::string_view text)
{
    size_t depth = 0;
    size_t deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
            {
                ++i;
            }
            else if (c == '"')
            {
                inString = false;
            }
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '{' || c == '[')
        {
            deepest = std::max(deepest, ++depth);
        }
        else if ((c == '}' || c == ']') && depth > 0)
        {
            // The `depth > 0` check stops stray closing brackets from wrapping the unsigned
            // counter.
            --depth;
        }
    }
    return deepest;
}

} // namespace

std::string EscapeLocJsonString(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8)
    {
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
            {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                out += buffer;
            }
            else
            {
                out += c;
            }
        }
    }
    return out;
}

std::string WriteLocJsonText(const Json& value)
{
    std::string out;
    WriteValue(out, value, 0);
    return out;
}

Result<Json> ParseLocJsonText(std::string_view utf8)
{
    // The scan runs before parsing, so input nested too deeply never reaches the recursive parser,
    // nor later the recursive writer.
    if (NestingDepth(utf8) > kMaxNesting)
    {
        return Status::Corrupt("JSON nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }
    // With allow_exceptions false, invalid text yields a discarded value instead of throwing. The
    // nullptr means no parser callback.
    Json json = Json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
    {
        return Status::Corrupt("not valid JSON");
    }
    if (!json.is_object())
    {
        return Status::Corrupt("the JSON root is not an object");
    }
    return json;
}

Status LocFileFailure(const Status& failure, std::string_view action, const std::string& path)
{
    // The message is built once. The switch then recreates a status with the port's own code
    // around it.
    std::string message = std::string(action) + " " + path + ": " + std::string(FailureReason(failure));
    switch (failure.code())
    {
    // Ok, and any code not listed here, falls through and returns the port's status unchanged.
    case StatusCode::Ok:
        break;
    case StatusCode::NotFound:
        return Status::NotFound(std::move(message));
    case StatusCode::PermissionDenied:
        return Status::PermissionDenied(std::move(message));
    case StatusCode::IoError:
        return Status::IoError(std::move(message));
    case StatusCode::Corrupt:
        return Status::Corrupt(std::move(message));
    case StatusCode::InvalidArgument:
        return Status::InvalidArgument(std::move(message));
    }
    return failure;
}

Result<std::vector<uint8_t>> ReadLocFileBytes(IFileSystem& files, const std::string& path)
{
    Result<std::vector<uint8_t>> bytes = files.ReadFile(path);
    if (!bytes)
    {
        return LocFileFailure(bytes.status(), "cannot read", path);
    }
    return bytes;
}

Result<Json> ReadLocJsonFile(IFileSystem& files, const std::string& path)
{
    const Result<std::vector<uint8_t>> bytes = ReadLocFileBytes(files, path);
    if (!bytes)
    {
        // This failure already names the path and the action, so it is passed on as it is.
        return bytes.status();
    }
    Result<Json> json = ParseLocJsonText(DecodeTextFile(*bytes));
    if (!json)
    {
        // A parse failure does not name the file, so the path is put in front, giving "<path>: not
        // valid JSON".
        return json.status().WithContext(path + ": ");
    }
    return json;
}

std::vector<uint8_t> EncodeLocJsonFile(std::string_view utf8Text)
{
    return EncodeUtf16LeWithBom(utf8Text);
}

Status WriteLocJsonFile(IFileSystem& files, const std::string& path, const Json& value)
{
    const Result<WriteOutcome> written = files.WriteFile(path, EncodeLocJsonFile(WriteLocJsonText(value)));
    // Only whether the write succeeded is used; the WriteOutcome value is dropped.
    return written ? Status::Ok() : LocFileFailure(written.status(), "cannot write", path);
}

} // namespace parlo::loc

#pragma once

// The templates behind JsonRecord.h: a reading visitor over an ordered JSON document (nlohmann) and
// a writing visitor that prints the record itself, so that numbers take exactly the "%.17g" form.
// Included by JsonRecord.h; not meant to be included on its own.

#include "EngineLayer/Core/Log.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace parlo::Json
{

// The category of the warnings about text that does not fit a record.
extern LogCategory LogJson;

namespace detail
{

using Document = nlohmann::ordered_json;

// ---- helpers (JsonRecord.cpp) ----

// Parses text into a document; nothing when it is not JSON (a leading UTF-8 byte-order mark is
// skipped). Of the members of an object whose keys are equal without regard to case, only the last
// is kept, as the engine's reader keeps the last of duplicate keys; so every key of a parsed object
// is unique without regard to case.
std::optional<Document> Parse(std::string_view text);
// As Parse, but refuses text that nests arrays and objects deeper than `maxDepth`, and sets `error`
// to why text is refused.
std::optional<Document> Parse(std::string_view text, size_t maxDepth, std::string& error);
// As Parse, taking the text over. String values of at least `liftedLength` bytes whose value is
// their bytes (printable ASCII, no escape) are lifted out of the text before parsing and put into
// the document afterwards, the longest of them in the text's own storage: the parser would
// otherwise copy each while reading it and once more into the document.
std::optional<Document> ParseTakingText(std::string&& text, size_t liftedLength);
// The length from which MoveJsonObjectStringToStruct lifts string values out of the text; shorter
// ones cost little to copy.
inline constexpr size_t kLiftedStringLength = 64 * 1024;
// The member whose key equals `name` without regard to case (in a parsed document there is at most
// one).
Document* FindMember(Document& object, std::string_view name);
// The member name written for a field: first character lower-cased, every "ID" written "Id".
std::string MemberName(std::string_view fieldName);
std::string FormatNumber(double value);   // "%.17g"; null for values JSON cannot hold
std::string Quote(std::string_view text); // a JSON string literal (invalid UTF-8 replaced)
void Warn(std::string_view field, std::string_view problem);

bool ReadValue(const Document& json, int32_t& out);
bool ReadValue(const Document& json, int64_t& out);
bool ReadValue(const Document& json, double& out);
bool ReadValue(const Document& json, float& out);
bool ReadValue(const Document& json, bool& out);
// Moves a string out of the document, which is read once and then discarded.
bool ReadValue(Document& json, std::string& out);

std::string WriteValue(int32_t value);
std::string WriteValue(int64_t value);
std::string WriteValue(double value);
std::string WriteValue(float value);
std::string WriteValue(bool value);
std::string WriteValue(const std::string& value);

// ---- records and arrays ----

template <typename T, typename = void> struct IsRecord : std::false_type
{
};

// A record is a type with a VisitFields member template (probed with a visitor that accepts anything).
struct ProbeVisitor
{
    template <typename Field> void operator()(const char*, Field&) {}
};

template <typename T>
struct IsRecord<T, std::void_t<decltype(std::declval<T&>().VisitFields(std::declval<ProbeVisitor&>()))>>
    : std::true_type
{
};

// Reading moves values out of the document (see ReadValue for strings). Each field is read on its
// own: a member that cannot be read into its field leaves that field as it was, is reported once by
// its path ("Content.CompletionProgress") and costs no other field, also inside nested records.
// `ok` is cleared when any member could not be read.
template <typename Record>
void ReadRecord(Document& object, Record& record, const std::string& path, bool& ok);

// Reads `json` into `field`. Returns why it could not (the field is then as it was), or nothing.
template <typename Field>
std::optional<std::string> ReadField(Document& json, Field& field, const std::string& path, bool& ok)
{
    if constexpr (IsRecord<Field>::value)
    {
        if (!json.is_object())
        {
            return std::string("cannot be read from a JSON ") + json.type_name();
        }
        ReadRecord(json, field, path, ok);
        return std::nullopt;
    }
    else
    {
        Field converted = field;
        if (!ReadValue(json, converted))
        {
            return std::string("cannot be read from a JSON ") + json.type_name();
        }
        field = std::move(converted);
        return std::nullopt;
    }
}

// A list is taken whole or not at all: a list without its unreadable items would shift the others.
template <typename T>
std::optional<std::string> ReadField(Document& json, std::vector<T>& field, const std::string& path, bool& ok)
{
    if (!json.is_array())
    {
        return std::string("cannot be read from a JSON ") + json.type_name();
    }
    std::vector<T> items;
    items.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i)
    {
        T value{};
        if (std::optional<std::string> problem =
                ReadField(json[i], value, path + "[" + std::to_string(i) + "]", ok))
        {
            return "item " + std::to_string(i) + " " + *problem;
        }
        items.push_back(std::move(value));
    }
    field = std::move(items);
    return std::nullopt;
}

class RecordReader
{
public:
    RecordReader(Document& object, const std::string& path, bool& ok) : object_(object), path_(path), ok_(ok)
    {
    }

    template <typename Field> void operator()(const char* name, Field& field)
    {
        Document* member = FindMember(object_, name);
        // A missing member, or an explicit null, leaves the field as it was.
        if (member == nullptr || member->is_null())
        {
            return;
        }
        const std::string path = path_.empty() ? std::string(name) : path_ + "." + name;
        if (const std::optional<std::string> problem = ReadField(*member, field, path, ok_))
        {
            Warn(path, *problem);
            ok_ = false;
        }
    }

private:
    Document& object_;
    const std::string& path_;
    bool& ok_;
};

template <typename Record>
void ReadRecord(Document& object, Record& record, const std::string& path, bool& ok)
{
    RecordReader reader(object, path, ok);
    record.VisitFields(reader);
}

// Writes the record's members, one per line, indented by `depth` tabs, lines ended by CR LF.
class RecordWriter
{
public:
    RecordWriter(std::string& out, int depth) : out_(out), depth_(depth) {}

    template <typename Field> void operator()(const char* name, Field& field)
    {
        out_ += first_ ? "" : ",";
        out_ += "\r\n";
        first_ = false;
        Indent(depth_ + 1);
        out_ += Quote(MemberName(name));
        out_ += ": ";
        Write(field, depth_ + 1);
    }

    bool WroteAny() const { return !first_; }

    template <typename Field> void Write(Field& field, int depth)
    {
        if constexpr (IsRecord<Field>::value)
        {
            WriteRecord(field, depth);
        }
        else
        {
            out_ += WriteValue(field);
        }
    }

    template <typename T> void Write(std::vector<T>& items, int depth)
    {
        if (items.empty())
        {
            out_ += "[]";
            return;
        }
        out_ += "[";
        for (size_t i = 0; i < items.size(); ++i)
        {
            out_ += i == 0 ? "\r\n" : ",\r\n";
            Indent(depth + 1);
            Write(items[i], depth + 1);
        }
        out_ += "\r\n";
        Indent(depth);
        out_ += "]";
    }

    template <typename Record> void WriteRecord(Record& record, int depth)
    {
        out_ += "{";
        RecordWriter inner(out_, depth);
        record.VisitFields(inner);
        if (inner.WroteAny())
        {
            out_ += "\r\n";
            Indent(depth);
        }
        out_ += "}";
    }

private:
    void Indent(int depth) { out_.append(static_cast<size_t>(depth), '\t'); }

    std::string& out_;
    int depth_;
    bool first_ = true;
};

template <typename Record> bool ReadDocument(std::optional<Document> document, Record& record)
{
    if (!document)
    {
        Warn({}, "the text is not JSON");
        return false;
    }
    if (!document->is_object())
    {
        Warn({}, std::string("the text is a JSON ") + document->type_name() + ", not an object");
        return false;
    }
    bool ok = true;
    ReadRecord(*document, record, std::string(), ok);
    return ok;
}

} // namespace detail

template <typename Record> bool JsonObjectStringToStruct(std::string_view text, Record& record)
{
    return detail::ReadDocument(detail::Parse(text), record);
}

template <typename Record> bool MoveJsonObjectStringToStruct(std::string&& text, Record& record)
{
    return detail::ReadDocument(detail::ParseTakingText(std::move(text), detail::kLiftedStringLength),
                                record);
}

template <typename Record> std::string StructToJsonObjectString(Record& record)
{
    std::string out;
    detail::RecordWriter writer(out, 0);
    writer.WriteRecord(record, 0);
    return out;
}

} // namespace parlo::Json

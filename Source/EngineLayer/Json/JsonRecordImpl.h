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
// skipped).
std::optional<Document> Parse(std::string_view text);
// As Parse, taking the text over. String values of at least `liftedLength` bytes whose value is
// their bytes (printable ASCII, no escape) are lifted out of the text before parsing and put into
// the document afterwards, the longest of them in the text's own storage: the parser would
// otherwise copy each while reading it and once more into the document.
std::optional<Document> ParseTakingText(std::string&& text, size_t liftedLength);
// The length from which MoveJsonObjectStringToStruct lifts string values out of the text; shorter
// ones cost little to copy.
inline constexpr size_t kLiftedStringLength = 64 * 1024;
// The member whose key equals `name` without regard to case (the first such in document order).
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

// Reading moves values out of the document (see ReadValue for strings).
template <typename Record> bool ReadRecord(Document& object, Record& record);

template <typename T> bool ReadValue(Document& json, std::vector<T>& out);

template <typename Record, typename = std::enable_if_t<IsRecord<Record>::value>>
bool ReadValue(Document& json, Record& record)
{
    return json.is_object() && ReadRecord(json, record);
}

template <typename T> bool ReadValue(Document& json, std::vector<T>& out)
{
    if (!json.is_array())
    {
        return false;
    }
    std::vector<T> items;
    items.reserve(json.size());
    for (Document& item : json)
    {
        T value{};
        if (!ReadValue(item, value))
        {
            return false;
        }
        items.push_back(std::move(value));
    }
    out = std::move(items);
    return true;
}

class RecordReader
{
public:
    explicit RecordReader(Document& object) : object_(object) {}

    template <typename Field> void operator()(const char* name, Field& field)
    {
        Document* member = FindMember(object_, name);
        // A missing member, or an explicit null, leaves the field as it was.
        if (member == nullptr || member->is_null())
        {
            return;
        }
        Field converted = field;
        if (ReadValue(*member, converted))
        {
            field = std::move(converted);
        }
        else
        {
            Warn(name, std::string("cannot be read from a JSON ") + member->type_name());
            ok_ = false;
        }
    }

    bool Ok() const { return ok_; }

private:
    Document& object_;
    bool ok_ = true;
};

template <typename Record> bool ReadRecord(Document& object, Record& record)
{
    RecordReader reader(object);
    record.VisitFields(reader);
    return reader.Ok();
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
    return ReadRecord(*document, record);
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

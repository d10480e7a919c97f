#pragma once

// Records <-> JSON text with the engine's key rules, without reflection: a record describes its
// fields, in declaration order, with a member template
//
//     template <typename Visitor> void VisitFields(Visitor& v)
//     {
//         v("Status", Status);   // int32_t, double, bool, std::string,
//         v("Content", Content); // std::vector<int32_t>, or a nested record
//     }
//
// Reading matches JSON keys to field names without regard to case (recursively into nested
// records; of keys equal without regard to case the last wins), ignores members without a field,
// keeps the value of fields without a member, and tolerates text that is not JSON (the record
// keeps its values; the result says so). A member that cannot be read into its field (a word for
// a number, a list with a null, an object for a number) leaves only that field as it was, also
// inside nested records, and is named by its path ("Content.UserID") in one warning of LogJson;
// the result is then false, and every other field is read. Writing names
// each member after its field with the first character lower-cased and every "ID" replaced by
// "Id", writes numbers with up to 17 significant digits ("%.17g", so whole numbers carry no
// fraction) and pretty-prints, fields in declaration order.

#include <string>
#include <string_view>

namespace parlo::Json
{

// Implementation details live in JsonRecordImpl.h, included below, so that the templates can be
// instantiated for each record type.

template <typename Record> bool JsonObjectStringToStruct(std::string_view text, Record& record);

// As JsonObjectStringToStruct, taking the text over: long string values made only of printable
// ASCII without escapes (the Base64 text of a returned archive) move from the text's own storage
// into the record's fields instead of being copied, so that reading a large reply holds it in
// memory about once. Reads exactly what JsonObjectStringToStruct reads; `text` is left unspecified.
template <typename Record> bool MoveJsonObjectStringToStruct(std::string&& text, Record& record);

template <typename Record> std::string StructToJsonObjectString(Record& record);

} // namespace parlo::Json

#include "EngineLayer/Json/JsonRecordImpl.h"

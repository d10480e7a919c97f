#pragma once

// The tree both manifests and archives share: a root namespace (name "") with entries
// ("Children") and nested namespaces ("Subnamespaces"), and texts stored as {"Text": ...} objects
// that may carry the engine's metadata fields beside "Text". Fields this model does not know are
// kept in `extra` (in their order) and written back after the known fields, so nothing read is
// lost on a rewrite.

#include "LocalizationTools/Data/LocJson.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace parlo::loc
{

// A text as the engine stores it: {"Text": "...", <metadata fields>}.
struct LocText
{
    std::string text;
    Json extra = Json::object(); // every field other than "Text"

    bool operator==(const LocText&) const = default;
};

template <class Entry> struct LocNamespace
{
    std::string name; // as written in its "Namespace" field; "" for the root
    std::vector<Entry> children;
    std::vector<LocNamespace> subnamespaces;
    Json extra = Json::object();
};

// The full namespace of a nested namespace: the names from the root down joined with '.', the
// way the engine reads nested "Subnamespaces" (files it writes today nest only one level).
inline std::string JoinNamespace(std::string_view parent, std::string_view name)
{
    if (parent.empty())
    {
        return std::string(name);
    }
    return std::string(parent) + "." + std::string(name);
}

// Calls fn(fullNamespace, entry) for every entry, in file order (parents before their children).
template <class Entry, class Fn>
void ForEachEntry(const LocNamespace<Entry>& node, Fn&& fn, const std::string& fullName = "")
{
    for (const Entry& entry : node.children)
    {
        fn(fullName, entry);
    }
    for (const LocNamespace<Entry>& sub : node.subnamespaces)
    {
        ForEachEntry(sub, fn, JoinNamespace(fullName, sub.name));
    }
}

template <class Entry, class Fn>
void ForEachEntryMutable(LocNamespace<Entry>& node, Fn&& fn, const std::string& fullName = "")
{
    for (Entry& entry : node.children)
    {
        fn(fullName, entry);
    }
    for (LocNamespace<Entry>& sub : node.subnamespaces)
    {
        ForEachEntryMutable(sub, fn, JoinNamespace(fullName, sub.name));
    }
}

// The namespace that holds entries of `fullName`: the root for "", else the root's direct
// subnamespace of that name, created at the end when missing (files the engine writes keep every
// namespace directly under the root).
template <class Entry>
LocNamespace<Entry>& FindOrAddNamespace(LocNamespace<Entry>& root, std::string_view fullName)
{
    if (fullName.empty())
    {
        return root;
    }
    for (LocNamespace<Entry>& sub : root.subnamespaces)
    {
        if (sub.name == fullName)
        {
            return sub;
        }
    }
    root.subnamespaces.push_back(LocNamespace<Entry>{std::string(fullName), {}, {}, Json::object()});
    return root.subnamespaces.back();
}

// Orders strings the way the engine's string comparison does when it sorts these files: without
// regard to ASCII case, then by the exact text so that the order is total.
bool LocLess(std::string_view a, std::string_view b);

// Sorts namespaces by name and, within each, entries with `entryLess`, as the engine orders a
// file it writes.
template <class Entry, class Less> void SortNamespaceTree(LocNamespace<Entry>& node, Less entryLess)
{
    std::stable_sort(node.children.begin(), node.children.end(), entryLess);
    std::stable_sort(node.subnamespaces.begin(), node.subnamespaces.end(),
                     [](const LocNamespace<Entry>& a, const LocNamespace<Entry>& b)
                     { return LocLess(a.name, b.name); });
    for (LocNamespace<Entry>& sub : node.subnamespaces)
    {
        SortNamespaceTree(sub, entryLess);
    }
}

// Puts `items` in the order a file written before gave them, so that a file whose content did not
// change is written back byte for byte, whatever order its writer chose: the items that file held
// (`previousIndex` gives an item's place there, or nothing for a new one) keep their order from it,
// and new items are merged in, in the order of `less`, before the first kept item they are less than.
template <class T, class PreviousIndex, class Less>
void KeepPreviousOrder(std::vector<T>& items, PreviousIndex previousIndex, Less less)
{
    std::vector<std::pair<size_t, T>> kept;
    std::vector<T> fresh;
    for (T& item : items)
    {
        if (const std::optional<size_t> at = previousIndex(item))
        {
            kept.emplace_back(*at, std::move(item));
        }
        else
        {
            fresh.push_back(std::move(item));
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(fresh.begin(), fresh.end(), less);
    items.clear();
    size_t k = 0;
    size_t f = 0;
    while (k < kept.size() || f < fresh.size())
    {
        if (f < fresh.size() && (k == kept.size() || less(fresh[f], kept[k].second)))
        {
            items.push_back(std::move(fresh[f++]));
        }
        else
        {
            items.push_back(std::move(kept[k++].second));
        }
    }
}

// Orders a namespace tree as SortNamespaceTree does (namespaces by name, entries by `entryLess`),
// except that namespaces and entries `previous` already held keep their order from it (see
// KeepPreviousOrder; entries are matched by `identity`). `orderEntry(entry, previousEntry)` is then
// called for every entry, with its match in `previous` or null, to order what the entry holds.
template <class Entry, class Identity, class Less, class OrderEntry>
void OrderNamespaceTreeLike(LocNamespace<Entry>& node, const LocNamespace<Entry>* previous, Identity identity,
                            Less entryLess, OrderEntry orderEntry)
{
    std::unordered_map<std::string, size_t> previousEntries;
    std::unordered_map<std::string, size_t> previousNamespaces;
    if (previous != nullptr)
    {
        for (size_t i = 0; i < previous->children.size(); ++i)
        {
            previousEntries.try_emplace(identity(previous->children[i]), i);
        }
        for (size_t i = 0; i < previous->subnamespaces.size(); ++i)
        {
            previousNamespaces.try_emplace(previous->subnamespaces[i].name, i);
        }
    }
    const auto find = [](const std::unordered_map<std::string, size_t>& places,
                         const std::string& name) -> std::optional<size_t>
    {
        const auto it = places.find(name);
        return it == places.end() ? std::nullopt : std::optional<size_t>(it->second);
    };
    KeepPreviousOrder(
        node.children, [&](const Entry& entry) { return find(previousEntries, identity(entry)); }, entryLess);
    for (Entry& entry : node.children)
    {
        const std::optional<size_t> at = find(previousEntries, identity(entry));
        orderEntry(entry, at ? &previous->children[*at] : nullptr);
    }
    KeepPreviousOrder(
        node.subnamespaces,
        [&](const LocNamespace<Entry>& sub) { return find(previousNamespaces, sub.name); },
        [](const LocNamespace<Entry>& a, const LocNamespace<Entry>& b) { return LocLess(a.name, b.name); });
    for (LocNamespace<Entry>& sub : node.subnamespaces)
    {
        const std::optional<size_t> at = find(previousNamespaces, sub.name);
        OrderNamespaceTreeLike(sub, at ? &previous->subnamespaces[*at] : nullptr, identity, entryLess,
                               orderEntry);
    }
}

// Reading and writing the shared parts. `where` names the place in the file for error messages;
// a failure is Corrupt.
Status ParseLocText(const Json& value, const std::string& where, LocText& out);
Json LocTextToJson(const LocText& text);
// The string field `name` of `object`: "" when absent; an error when present but not a string.
Status ReadStringField(const Json& object, const char* name, const std::string& where, std::string& out);
// The array field `name` of `object` as a list of objects: empty when absent; an error when it is
// not an array or holds something other than objects.
Status ReadObjectArray(const Json& object, const char* name, const std::string& where,
                       std::vector<const Json*>& out);
// The fields of `object` not named in `known`, in order.
Json ExtraFields(const Json& object, const std::vector<std::string_view>& known);
// Appends the extra fields to `object` (fields already set are left alone).
void AppendExtraFields(Json& object, const Json& extra);

template <class Entry, class ParseEntry>
Status ParseNamespaceTree(const Json& object, const std::string& where, ParseEntry parseEntry,
                          LocNamespace<Entry>& out, std::initializer_list<std::string_view> alsoKnown = {})
{
    Status status = ReadStringField(object, "Namespace", where, out.name);
    std::vector<const Json*> children;
    std::vector<const Json*> subs;
    if (status.ok())
    {
        status = ReadObjectArray(object, "Children", where, children);
    }
    if (status.ok())
    {
        status = ReadObjectArray(object, "Subnamespaces", where, subs);
    }
    for (size_t i = 0; status.ok() && i < children.size(); ++i)
    {
        Entry entry;
        status = parseEntry(*children[i], where + "Children[" + std::to_string(i) + "].", entry);
        out.children.push_back(std::move(entry));
    }
    for (size_t i = 0; status.ok() && i < subs.size(); ++i)
    {
        LocNamespace<Entry> sub;
        status = ParseNamespaceTree(*subs[i], where + "Subnamespaces[" + std::to_string(i) + "].", parseEntry,
                                    sub);
        out.subnamespaces.push_back(std::move(sub));
    }
    if (status.ok())
    {
        std::vector<std::string_view> known = {"Namespace", "Children", "Subnamespaces"};
        known.insert(known.end(), alsoKnown.begin(), alsoKnown.end());
        out.extra = ExtraFields(object, known);
    }
    return status;
}

// Writes "Namespace", then "Children" and "Subnamespaces" when they are not empty (the engine
// leaves empty ones out), then the extra fields, into `object` (which may already hold fields
// that come first, such as the root's "FormatVersion").
template <class Entry, class EntryToJson>
void NamespaceTreeToJson(const LocNamespace<Entry>& node, EntryToJson entryToJson, Json& object)
{
    object["Namespace"] = node.name;
    if (!node.children.empty())
    {
        Json children = Json::array();
        for (const Entry& entry : node.children)
        {
            children.push_back(entryToJson(entry));
        }
        object["Children"] = std::move(children);
    }
    if (!node.subnamespaces.empty())
    {
        Json subs = Json::array();
        for (const LocNamespace<Entry>& sub : node.subnamespaces)
        {
            Json subObject = Json::object();
            NamespaceTreeToJson(sub, entryToJson, subObject);
            subs.push_back(std::move(subObject));
        }
        object["Subnamespaces"] = std::move(subs);
    }
    AppendExtraFields(object, node.extra);
}

} // namespace parlo::loc

/*
 * Checks that a returned translation keeps what its source text needs to keep: `{Name}` arguments
 * and their `|kind(...)` modifiers, backtick escapes, rich-text tags and their balance, inner line
 * breaks, and white space at either end. `ShapeOf` scans a text once into a `TextShape`. Each kind
 * of item is turned into keyed items that `CompareCounts` tallies across source and translation,
 * producing readable reasons. `CheckTranslation` joins those reasons with "; ", dropping repeats.
 * `MergeReturnedArchive` pairs each returned archive entry with the previous entry of the same
 * namespace, key and source text, optionally checks it, and sorts it into one change list. For
 * rejected or emptied entries, it puts the project's earlier translation back into the returned
 * archive.
 */
#include "parloTranslationCheck.h"

#include "EngineLayer/Core/AsciiCase.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

namespace
{

using parlo::loc::ArchiveEntry;

// In `ShapeOf`, this character escapes only '{', '}' or itself; inside modifier forms it skips
// whatever character follows.
constexpr char kEscape = '`';
// A named plural or ordinal form outside this list is reported, unless a source use of the same
// modifier names it too.
constexpr const char* kPluralCategories[] = {"zero", "one", "two", "few", "many", "other"};

// Only these four ASCII characters count; any other space character is ordinary text for the edge
// and line-break checks.
bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Characters of an argument name: anything but braces, the modifier bar and white space.
bool IsArgumentNameChar(char c)
{
    // Because white space ends a name, "{a b}" is not an argument: the scan stops at the space,
    // which is not '}', so the brace stays plain text.
    return c != '{' && c != '}' && c != '|' && !IsWhiteSpace(c);
}

// Characters of a rich-text tag name.
bool IsTagNameChar(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
}

// Folds ASCII letters only, so argument, tag and form names match regardless of case.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
    {
        c = parlo::LowerAscii(c);
    }
    return lower;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsWhiteSpace(text.front()))
    {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back()))
    {
        text.remove_suffix(1);
    }
    return text;
}

// An argument modifier as written after an argument: "|plural(one=item,other=items)".
struct ModifierUse
{
    // Lowered so that "Plural" and "plural" compare as the same modifier, while `Written` keeps
    // the spelling for messages.
    std::string Kind;                   // lower case: "plural"
    std::string Written;                // as written, for messages: "plural"
    // Filled only for plural and ordinal, one entry per form, in order. Stays empty when the
    // parentheses are not closed.
    std::vector<std::string> FormNames; // plural and ordinal: each form's name, lower case ("" when unnamed)
    // Zero for "()" or "( )", and for unclosed parentheses; otherwise one more than the commas at
    // the modifier's own level.
    size_t FormCount = 0;
    // Set to false only by `ReadModifierForms`, when the text ends before the matching ')'.
    bool bClosed = true;

    bool HasNamedForms() const { return Kind == "plural" || Kind == "ordinal"; }
};

struct ArgumentUse
{
    std::string Name;
    std::optional<ModifierUse> Modifier;
};

struct TagUse
{
    std::string Name;
    bool bSelfClosing = false;
};

// What of a text must survive translation.
struct TextShape
{
    std::vector<ArgumentUse> Arguments;
    std::vector<char> Escapes; // the escaped characters
    std::vector<TagUse> Tags;
    // Holds only the first problem found, so a message names one fault per text.
    std::string TagProblem; // why the tags are not balanced; empty when they are
    // A break inside the leading or trailing white space is not counted; it shows up in `Leading`
    // or `Trailing` instead.
    size_t LineBreaks = 0;  // between the white space at either end
    // Views into the scanned text, valid only while that text lives.
    std::string_view Leading;
    std::string_view Trailing;
};

// Reads the parenthesised part of a modifier starting at `open` (the '('): its forms, split at the
// commas of its own level (not inside quotes, nested parentheses or braces). Returns the position after
// the closing ')', or the end of the text when it is not closed.
size_t ReadModifierForms(std::string_view text, size_t open, ModifierUse& modifier)
{
    // For example, "(one=item,other=items)" is split into "one=item" and "other=items", giving
    // `FormCount` 2 and `FormNames` "one" and "other".
    std::vector<std::string_view> forms;
    size_t formStart = open + 1;
    int depth = 1;
    int braces = 0;
    bool quoted = false;
    for (size_t i = open + 1; i < text.size(); ++i)
    {
        const char c = text[i];
        // An escape skips the next character at any level, including inside quotes, so an escaped
        // ',' or ')' never ends a form.
        if (c == kEscape)
        {
            ++i;
        }
        else if (quoted)
        {
            // Inside quotes, a backslash skips the next character; commas and parentheses there
            // are text.
            if (c == '\\')
            {
                ++i;
            }
            else if (c == '"')
            {
                quoted = false;
            }
        }
        else if (c == '"')
        {
            quoted = true;
        }
        else if (c == '(')
        {
            ++depth;
        }
        else if (c == ')' && --depth == 0)
        {
            forms.push_back(text.substr(formStart, i - formStart));
            // A lone empty or blank form means "()" had no forms, rather than one empty form.
            if (forms.size() == 1 && Trim(forms[0]).empty())
            {
                forms.clear();
            }
            modifier.FormCount = forms.size();
            if (modifier.HasNamedForms())
            {
                for (std::string_view form : forms)
                {
                    const size_t equals = form.find('=');
                    // A form without '=' gets the name "", which `CheckModifierForms` reports as a
                    // form without a name.
                    modifier.FormNames.push_back(equals == std::string_view::npos
                                                     ? std::string()
                                                     : Lower(Trim(form.substr(0, equals))));
                }
            }
            return i + 1;
        }
        else if (c == '{')
        {
            ++braces;
        }
        else if (c == '}' && braces > 0)
        {
            --braces;
        }
        else if (c == ',' && depth == 1 && braces == 0)
        {
            forms.push_back(text.substr(formStart, i - formStart));
            formStart = i + 1;
        }
    }
    // Unclosed: `FormCount` stays 0 and no names are recorded.
    modifier.bClosed = false;
    return text.size();
}

// An argument at `open` (a '{'): "{Name}", optionally followed by a modifier. Returns the position after
// it, or nothing when the brace opens no argument (it is then plain text).
std::optional<size_t> ReadArgument(std::string_view text, size_t open, TextShape& shape)
{
    size_t i = open + 1;
    while (i < text.size() && IsArgumentNameChar(text[i]))
    {
        ++i;
    }
    // "{}", a name that runs to the end of the text, or a name ended by '{', '|' or white space is
    // not an argument, so `ShapeOf` treats the '{' as text.
    if (i == open + 1 || i >= text.size() || text[i] != '}')
    {
        return std::nullopt;
    }
    // The argument is recorded before its modifier is read, so "{n}|plural" without '(' still
    // counts as the argument {n}.
    ArgumentUse& argument = shape.Arguments.emplace_back();
    argument.Name = std::string(text.substr(open + 1, i - open - 1));
    ++i;
    if (i < text.size() && text[i] == '|')
    {
        size_t j = i + 1;
        while (j < text.size() && IsAsciiLetter(text[j]))
        {
            ++j;
        }
        // A modifier needs at least one letter followed directly by '('. In "{n}|x y", scanning
        // resumes at the '|' as plain text.
        if (j > i + 1 && j < text.size() && text[j] == '(')
        {
            ModifierUse& modifier = argument.Modifier.emplace();
            modifier.Written = std::string(text.substr(i + 1, j - i - 1));
            modifier.Kind = Lower(modifier.Written);
            return ReadModifierForms(text, j, modifier);
        }
    }
    return i;
}

// A rich-text tag at `open` (a '<'): "</>", "<Name ...>" or "<Name .../>". Returns the position after
// it, or nothing when the bracket opens no tag (it is then plain text).
std::optional<size_t> ReadTag(std::string_view text, size_t open, TextShape& shape,
                              std::vector<std::string>& openTags)
{
    // "</>" closes the most recently opened tag. A closer with nothing open records a problem but
    // is still consumed.
    if (text.substr(open, 3) == "</>")
    {
        if (openTags.empty())
        {
            if (shape.TagProblem.empty())
            {
                shape.TagProblem = "a </> closes no tag";
            }
        }
        else
        {
            openTags.pop_back();
        }
        return open + 3;
    }
    size_t i = open + 1;
    while (i < text.size() && IsTagNameChar(text[i]))
    {
        ++i;
    }
    // "a < b" or "<3" at the end of the text are not tags: a name must follow '<' and be followed
    // by '>', '/' or a space.
    if (i == open + 1 || i >= text.size() || !(text[i] == '>' || text[i] == '/' || text[i] == ' '))
    {
        return std::nullopt;
    }
    const std::string name(text.substr(open + 1, i - open - 1));
    // The attributes run to the first '>' outside their quoted values.
    bool quoted = false;
    // Every '"' toggles quoting. An unquoted '<' or line break before the closing '>' means this
    // was not a tag.
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            quoted = !quoted;
        }
        else if (!quoted && (c == '<' || c == '\r' || c == '\n'))
        {
            return std::nullopt;
        }
        else if (!quoted && c == '>')
        {
            break;
        }
    }
    if (i >= text.size())
    {
        return std::nullopt;
    }
    // "<br/>" is self-closing: the character before '>' is '/'. Self-closing tags are never pushed
    // on `openTags`.
    const bool selfClosing = text[i - 1] == '/';
    shape.Tags.push_back({name, selfClosing});
    if (!selfClosing)
    {
        openTags.push_back(name);
    }
    return i + 1;
}

// The edges are measured first so that line breaks can be counted only between them. The text is
// then scanned left to right, with escapes tested before arguments, so "`{n}" holds an escape but
// no argument.
TextShape ShapeOf(std::string_view text)
{
    TextShape shape;
    size_t lead = 0;
    while (lead < text.size() && IsWhiteSpace(text[lead]))
    {
        ++lead;
    }
    size_t trail = text.size();
    while (trail > lead && IsWhiteSpace(text[trail - 1]))
    {
        --trail;
    }
    shape.Leading = text.substr(0, lead);
    shape.Trailing = text.substr(trail);

    std::vector<std::string> openTags;
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        // A backtick before any other character, or at the end of the text, is ordinary text.
        if (c == kEscape && i + 1 < text.size() &&
            (text[i + 1] == '{' || text[i + 1] == '}' || text[i + 1] == kEscape))
        {
            shape.Escapes.push_back(text[i + 1]);
            i += 2;
            continue;
        }
        if (c == '{')
        {
            if (const std::optional<size_t> next = ReadArgument(text, i, shape))
            {
                i = *next;
                continue;
            }
        }
        if (c == '<')
        {
            if (const std::optional<size_t> next = ReadTag(text, i, shape, openTags))
            {
                i = *next;
                continue;
            }
        }
        if (c == '\r' || c == '\n')
        {
            // "\r\n" counts as one break.
            const size_t length = (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            // For "\nA\nB\n", `lead` is 1 and `trail` is 4, so only the break at position 2
            // counts, giving 1. Breaks inside arguments' modifier forms or tags are skipped with
            // them.
            if (i >= lead && i < trail)
            {
                ++shape.LineBreaks;
            }
            i += length;
            continue;
        }
        ++i;
    }
    // Only the innermost tag still open is named, and only when no stray "</>" was reported first.
    if (shape.TagProblem.empty() && !openTags.empty())
    {
        shape.TagProblem = "the tag <" + openTags.back() + "> is not closed with </>";
    }
    return shape;
}

std::string Times(size_t count)
{
    if (count == 1)
    {
        return "once";
    }
    if (count == 2)
    {
        return "twice";
    }
    return std::to_string(count) + " times";
}

// Something that must occur as often in the translation as in the source: the key it is compared by
// and how a message names it.
struct CountedItem
{
    // `Key` decides which items are the same; `Label` names the item in a reason.
    std::string Key;
    std::string Label;
};

// Adds a reason for every item whose count differs, in the order the items first appear (source first).
void CompareCounts(const std::vector<CountedItem>& source, const std::vector<CountedItem>& translation,
                   std::vector<std::string>& reasons)
{
    struct Tally
    {
        std::string Label;
        size_t InSource = 0;
        size_t InTranslation = 0;
    };
    // Tallies keep the order of first appearance; `places` maps a key to its tally's index. A
    // label is taken from the first text that has the item, the source first.
    std::vector<Tally> tallies;
    std::unordered_map<std::string, size_t> places;
    const auto add = [&](const CountedItem& item, bool inSource)
    {
        const auto [at, added] = places.try_emplace(item.Key, tallies.size());
        if (added)
        {
            tallies.push_back({item.Label});
        }
        // For example, {n} twice in the source and once in the translation gives "the argument {n}
        // appears twice in the source but once in the translation".
        ++(inSource ? tallies[at->second].InSource : tallies[at->second].InTranslation);
    };
    for (const CountedItem& item : source)
    {
        add(item, true);
    }
    for (const CountedItem& item : translation)
    {
        add(item, false);
    }
    for (const Tally& tally : tallies)
    {
        if (tally.InSource == tally.InTranslation)
        {
            continue;
        }
        if (tally.InTranslation == 0)
        {
            reasons.push_back(tally.Label + " is missing");
        }
        else if (tally.InSource == 0)
        {
            reasons.push_back(tally.Label + " is not in the source");
        }
        else
        {
            reasons.push_back(tally.Label + " appears " + Times(tally.InSource) + " in the source but " +
                              Times(tally.InTranslation) + " in the translation");
        }
    }
}

std::string ArgumentLabel(const std::string& name)
{
    return "the argument {" + name + "}";
}

std::string ModifierLabel(const std::string& argument, const std::string& modifier)
{
    return "the |" + modifier + "(...) of {" + argument + "}";
}

std::vector<CountedItem> Arguments(const TextShape& shape)
{
    std::vector<CountedItem> items;
    for (const ArgumentUse& argument : shape.Arguments)
    {
        // Keyed in lower case, so {Count} and {count} count as the same argument.
        items.push_back({Lower(argument.Name), ArgumentLabel(argument.Name)});
    }
    return items;
}

// The modifiers of the arguments both texts have (a missing argument is reported once, as such).
std::vector<CountedItem> Modifiers(const TextShape& shape, const TextShape& other)
{
    std::vector<CountedItem> items;
    for (const ArgumentUse& argument : shape.Arguments)
    {
        const std::string name = Lower(argument.Name);
        const bool inOther = std::any_of(other.Arguments.begin(), other.Arguments.end(),
                                         [&](const ArgumentUse& use) { return Lower(use.Name) == name; });
        if (argument.Modifier && inOther)
        {
            items.push_back({name + '|' + argument.Modifier->Kind,
                             ModifierLabel(argument.Name, argument.Modifier->Written)});
        }
    }
    return items;
}

bool IsPluralCategory(const std::string& name)
{
    return std::find(std::begin(kPluralCategories), std::end(kPluralCategories), name) !=
           std::end(kPluralCategories);
}

// The problems of one modifier of the translation, judged against the same modifier of the same
// argument in the source (`sourceUses`, at least one).
void CheckModifierForms(const ArgumentUse& use, const std::vector<const ModifierUse*>& sourceUses,
                        std::vector<std::string>& reasons)
{
    const ModifierUse& modifier = *use.Modifier;
    const std::string label = ModifierLabel(use.Name, modifier.Written);
    const auto sourceHas = [&](auto predicate)
    { return std::any_of(sourceUses.begin(), sourceUses.end(), predicate); };

    // An unclosed translation modifier is reported unless the source has one too. Its forms are
    // unknown, so no further check is made.
    if (!modifier.bClosed)
    {
        if (!sourceHas([](const ModifierUse* s) { return !s->bClosed; }))
        {
            reasons.push_back(label + " is not closed with ')'");
        }
        return;
    }
    if (modifier.HasNamedForms())
    {
        // A nameless form is reported even when the source has one. A name that is not a plural
        // category passes only when some source use names it too.
        for (const std::string& form : modifier.FormNames)
        {
            const bool sourceNamesIt = sourceHas(
                [&](const ModifierUse* s)
                { return std::find(s->FormNames.begin(), s->FormNames.end(), form) != s->FormNames.end(); });
            if (form.empty())
            {
                reasons.push_back(label + " has a form without a name (name=text)");
            }
            else if (!IsPluralCategory(form) && !sourceNamesIt)
            {
                reasons.push_back(label + " has the form \"" + form +
                                  "\", which is not a plural category (zero, one, two, few, many, other)");
            }
        }
        const auto hasOther = [](const std::vector<std::string>& names)
        { return std::find(names.begin(), names.end(), "other") != names.end(); };
        // The missing "other" form is reported only when at least one source use has it.
        if (!hasOther(modifier.FormNames) &&
            sourceHas([&](const ModifierUse* s) { return hasOther(s->FormNames); }))
        {
            reasons.push_back(label + " has no \"other\" form");
        }
        return;
    }
    // The count limits apply only when no source use has exactly the same number of forms. For
    // example, gender with 1 form against a source with 2 gives "has 1 form; it takes 2 or 3
    // (masculine, feminine, neuter)". Kinds other than plural, ordinal, gender and hpp get no form
    // check.
    const auto takes = [&](size_t least, size_t most, const char* what)
    {
        const bool asSource =
            sourceHas([&](const ModifierUse* s) { return s->FormCount == modifier.FormCount; });
        if (!asSource && (modifier.FormCount < least || modifier.FormCount > most))
        {
            reasons.push_back(label + " has " + std::to_string(modifier.FormCount) +
                              (modifier.FormCount == 1 ? " form" : " forms") + "; it takes " + what);
        }
    };
    if (modifier.Kind == "gender")
    {
        takes(2, 3, "2 or 3 (masculine, feminine, neuter)");
    }
    else if (modifier.Kind == "hpp")
    {
        takes(2, 2, "2 (after a consonant, after a vowel)");
    }
}

void CompareModifiers(const TextShape& source, const TextShape& translation,
                      std::vector<std::string>& reasons)
{
    // First, the presence of each modifier is compared by count. Then each translation modifier is
    // checked against all source uses of the same argument and kind.
    CompareCounts(Modifiers(source, translation), Modifiers(translation, source), reasons);
    for (const ArgumentUse& use : translation.Arguments)
    {
        if (!use.Modifier)
        {
            continue;
        }
        std::vector<const ModifierUse*> sourceUses;
        for (const ArgumentUse& sourceUse : source.Arguments)
        {
            if (sourceUse.Modifier && sourceUse.Modifier->Kind == use.Modifier->Kind &&
                Lower(sourceUse.Name) == Lower(use.Name))
            {
                sourceUses.push_back(&*sourceUse.Modifier);
            }
        }
        // A translation modifier with no source counterpart was already reported by
        // `CompareCounts`.
        if (!sourceUses.empty())
        {
            CheckModifierForms(use, sourceUses, reasons);
        }
    }
}

std::vector<CountedItem> Escapes(const TextShape& shape)
{
    std::vector<CountedItem> items;
    for (char escaped : shape.Escapes)
    {
        // The key is the escaped character itself, so "`{" and "``" are counted separately.
        items.push_back({std::string(1, escaped), std::string("the escape `") + escaped});
    }
    return items;
}

std::vector<CountedItem> Tags(const TextShape& shape)
{
    std::vector<CountedItem> items;
    for (const TagUse& tag : shape.Tags)
    {
        // The "/" suffix keeps "<br/>" apart from an opening "<br>". Closers are not listed here;
        // their balance is judged through `TagProblem`.
        items.push_back({Lower(tag.Name) + (tag.bSelfClosing ? "/" : ""),
                         "the tag <" + tag.Name + (tag.bSelfClosing ? "/>" : ">")});
    }
    return items;
}

// White space as a message shows it: quoted, with line breaks and tabs as escapes.
std::string Quoted(std::string_view space)
{
    std::string quoted = "\"";
    for (char c : space)
    {
        // For example, "\n " is shown as "\n " in quotes, with the line break written as
        // backslash-n.
        quoted += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
    }
    return quoted + "\"";
}

void CompareEdge(std::string_view source, std::string_view translation, const char* verb, const char* where,
                 std::vector<std::string>& reasons)
{
    if (source == translation)
    {
        return;
    }
    // Text on one side only is reported as "begins with" or "ends with"; text on both sides that
    // differs is reported as a difference at the beginning or end.
    if (translation.empty())
    {
        reasons.push_back(std::string("the source ") + verb + " with white space (" + Quoted(source) +
                          ") that the translation does not");
    }
    else if (source.empty())
    {
        reasons.push_back(std::string("the translation ") + verb + " with white space (" +
                          Quoted(translation) + ") that the source does not");
    }
    else
    {
        reasons.push_back(std::string("the white space at the ") + where + " differs (" + Quoted(source) +
                          " in the source, " + Quoted(translation) + " in the translation)");
    }
}

std::string LineBreaks(size_t count)
{
    return std::to_string(count) + (count == 1 ? " line break" : " line breaks");
}

} // namespace

FparloTranslationCheck CheckTranslation(std::string_view source, std::string_view translation)
{
    // An empty translation is not judged: the default check is returned, and
    // `MergeReturnedArchive` handles empty translations on its own.
    if (translation.empty())
    {
        return {};
    }
    const TextShape from = ShapeOf(source);
    const TextShape to = ShapeOf(translation);

    std::vector<std::string> reasons;
    // The order of these checks fixes the order of the reasons in the message.
    CompareCounts(Arguments(from), Arguments(to), reasons);
    CompareModifiers(from, to, reasons);
    CompareCounts(Escapes(from), Escapes(to), reasons);
    CompareCounts(Tags(from), Tags(to), reasons);
    // Unbalanced tags are blamed on the translation only when the source's tags are balanced.
    if (from.TagProblem.empty() && !to.TagProblem.empty())
    {
        reasons.push_back("the rich-text tags are not balanced: " + to.TagProblem);
    }
    if (from.LineBreaks != to.LineBreaks)
    {
        // This reads, for example, "the source has 2 line breaks, the translation 1".
        reasons.push_back("the source has " + LineBreaks(from.LineBreaks) + ", the translation " +
                          std::to_string(to.LineBreaks));
    }
    CompareEdge(from.Leading, to.Leading, "begins", "beginning", reasons);
    CompareEdge(from.Trailing, to.Trailing, "ends", "end", reasons);

    FparloTranslationCheck check;
    std::vector<std::string> said;
    // Reasons are joined with "; ", and an exact repeat is skipped. A linear search is used
    // because the list is short.
    for (std::string& reason : reasons)
    {
        if (std::find(said.begin(), said.end(), reason) != said.end())
        {
            continue; // a modifier used twice in the same wrong way is named once
        }
        check.Reason += (check.Reason.empty() ? "" : "; ") + reason;
        said.push_back(std::move(reason));
    }
    return check;
}

FparloCultureChanges MergeReturnedArchive(const parlo::loc::Archive& previous, parlo::loc::Archive& returned,
                                          bool bCheck)
{
    std::unordered_map<std::string, const ArchiveEntry*> previousEntries;
    // Keys are namespace, NUL, key, so namespace "a" with key "bc" stays apart from "ab" with "c".
    // `try_emplace` keeps the first entry when a pair repeats.
    parlo::loc::ForEachEntry(previous.root, [&](const std::string& ns, const ArchiveEntry& entry)
                             { previousEntries.try_emplace(ns + '\0' + entry.key, &entry); });

    FparloCultureChanges changes;
    parlo::loc::ForEachEntryMutable(
        returned.root,
        [&](const std::string& ns, ArchiveEntry& entry)
        {
            const auto found = previousEntries.find(ns + '\0' + entry.key);
            // A translation made for another source text is no translation of this one.
            const ArchiveEntry* before =
                (found != previousEntries.end() && found->second->source.text == entry.source.text)
                    ? found->second
                    : nullptr;
            FparloEntryChange change;
            change.Namespace = ns;
            change.Key = entry.key;
            change.Source = entry.source.text;
            change.Before = before != nullptr ? before->translation.text : std::string();
            change.Returned = entry.translation.text;

            std::vector<FparloEntryChange>* list = nullptr;
            // With `bCheck` false, every returned translation is taken as it is and only sorted.
            // An emptied translation then counts as Changed.
            if (bCheck)
            {
                FparloTranslationCheck check = CheckTranslation(entry.source.text, entry.translation.text);
                if (!check.Passed())
                {
                    change.Reason = std::move(check.Reason);
                    list = &changes.Rejected;
                }
                else if (entry.translation.text.empty() && !change.Before.empty())
                {
                    list = &changes.Kept;
                }
                if (list != nullptr)
                {
                    // The project's translation stays: the one it had, or none.
                    if (before != nullptr)
                    {
                        // The whole previous translation is copied back, not only its text.
                        entry.translation = before->translation;
                    }
                    else
                    {
                        entry.translation.text.clear();
                    }
                }
            }
            // `After` is read after any revert, so for rejected and kept entries it shows what the
            // project keeps.
            change.After = entry.translation.text;
            if (list == nullptr)
            {
                // Sorted by comparing before and after: a Before of "" and an After of "Hallo" is
                // Translated, "Hi" to "Hallo" is Changed, and equal texts are Unchanged.
                list = change.After == change.Before ? &changes.Unchanged
                       : change.Before.empty()       ? &changes.Translated
                                                     : &changes.Changed;
            }
            list->push_back(std::move(change));
        });
    return changes;
}

#pragma once

// Game UI texts carry pieces that a translator must pass through untouched: format arguments
// ("{0}", "{Name}", "{Count}|plural(one=item,other=items)"), the format escape character ("`{"),
// rich-text tags ("<Bold>", "</>", "<img id=\"Coin\"/>"), character entities ("&amp;", "&#169;"),
// line breaks and tabs, and the white space at either end of the text. This splits a text into the
// pieces to translate and the pieces to keep, so that every backend protects the same things.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::service
{

struct TextPiece
{
    // True for a piece that must come out of translation exactly as it went in.
    bool isProtected = false;
    std::string text;
};

// Splits UTF-8 `text` into alternating pieces; joining them gives `text` back. Spaces next to a
// protected piece belong to it, so that translatable pieces start and end with a non-space.
// Adjacent protected pieces are merged.
std::vector<TextPiece> SplitProtected(std::string_view text);

// The protected constructs of `text` on their own (format arguments with their modifier, tags,
// entities, escapes, line breaks, tabs), in order, without the spaces around them. A format
// argument with plural, ordinal, gender or hpp forms is given without the forms' wording
// ("{Count}|plural(one=,other=)"), followed by the constructs inside that wording: what a
// translation must keep are the argument, modifier and form names, not the words of each form.
std::vector<std::string> ProtectedConstructs(std::string_view text);

// A stretch of wording inside the forms of a format argument: "pelt" and "pelts" in
// "{Count}|plural(one=pelt,other=pelts)", "He" and "She" in "{Gender}|gender(He,She)". The
// modifiers with forms are plural and ordinal (each form named: "one=...") and gender and hpp (forms
// by position). A wording never includes the spaces around it, the quotes of a quoted form, an
// escape (a backtick or backslash and the character after it), or in plural and ordinal forms the
// number sign "#": those stay where they are. Format arguments, tags and line breaks inside a form
// are part of its wording (whoever translates the wording keeps them).
struct FormWording
{
    size_t offset = 0; // in the text
    size_t length = 0;
};

// The form wordings of the format arguments of `text` that stand at its outer level, in order (a
// wording may hold format arguments with forms of their own). An argument whose forms do not read
// as a list of forms has none.
std::vector<FormWording> FormWordings(std::string_view text);

// `text` with each form wording replaced by what `translate` gives for it. A wording stays as it was
// when `translate` gives nothing or an empty text, or when the replacement would change anything
// but wording: an argument, modifier or form name, a quote, an escape, a number sign, or where one
// form ends and the next begins (a comma in an unquoted form, for example).
std::string ReplaceFormWordings(std::string_view text,
                                const std::function<std::optional<std::string>(std::string_view)>& translate);

// True when some piece to translate contains a letter (anything but ASCII digits, punctuation and
// white space), i.e. when a translator has something to do.
bool HasTranslatableText(const std::vector<TextPiece>& pieces);

} // namespace parlo::service

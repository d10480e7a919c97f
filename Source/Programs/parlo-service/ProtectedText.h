#pragma once

// Game UI texts carry pieces that a translator must pass through untouched: format arguments
// ("{0}", "{Name}", "{Count}|plural(one=item,other=items)"), the format escape character ("`{"),
// rich-text tags ("<Bold>", "</>", "<img id=\"Coin\"/>"), character entities ("&amp;", "&#169;"),
// line breaks and tabs, and the white space at either end of the text. This splits a text into the
// pieces to translate and the pieces to keep, so that every backend protects the same things.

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
// entities, escapes, line breaks, tabs), in order, without the spaces around them.
std::vector<std::string> ProtectedConstructs(std::string_view text);

// True when some piece to translate contains a letter (anything but ASCII digits, punctuation and
// white space), i.e. when a translator has something to do.
bool HasTranslatableText(const std::vector<TextPiece>& pieces);

} // namespace parlo::service

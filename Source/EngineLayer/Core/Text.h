#pragma once

// Localizable texts, as the engine's FText made with a namespace and a key: the key finds the
// translation of the text in the editor's language; the source text is what shows without one.

#include <string>

namespace parlo
{

struct LocText
{
    std::string Namespace;
    std::string Key;
    std::string Text; // the source text
};

} // namespace parlo

#pragma once

// A translation backend of the service: turns native-culture texts into one target culture.

#include <optional>
#include <string>
#include <vector>

namespace parlo::service
{

struct BatchTranslation
{
    // One entry per input text, in order: the translation, or nothing when this text could not be
    // translated with every protected piece intact (it then stays untranslated).
    std::vector<std::optional<std::string>> texts;
    // Set when the backend failed as a whole; `texts` is then empty.
    std::string error;
};

class Translator
{
public:
    virtual ~Translator() = default;

    // A short name for messages and logs, e.g. "Apertium eng-spa" or "pseudo-localization".
    virtual std::string Name() const = 0;

    // Translates `texts` (UTF-8). Never throws. Safe to call from several threads at once; a backend
    // with one underlying process serves the calls one after another.
    virtual BatchTranslation Translate(const std::vector<std::string>& texts) = 0;
};

} // namespace parlo::service

#pragma once

// Which backend translates from one culture to another: an installed Apertium pair when there is
// one for the two languages, pseudo-localization otherwise. Backends are made once and shared by
// all tasks.

#include "Programs/parlo-service/ApertiumModes.h"
#include "Programs/parlo-service/ApertiumTranslator.h"
#include "Programs/parlo-service/PseudoLocalizer.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace parlo::service
{

class TranslatorCatalog
{
public:
    // Looks for Apertium pairs in `apertiumModes` (nothing when the path is empty). Pipelines start
    // on first use.
    explicit TranslatorCatalog(const std::filesystem::path& apertiumModes);

    // The backend for translating `nativeCulture` texts into `culture`. Never null.
    Translator& For(std::string_view nativeCulture, std::string_view culture);

    // The installed pairs, e.g. for the start-up message.
    std::vector<std::string> ApertiumModes() const;

private:
    std::vector<std::unique_ptr<ApertiumTranslator>> apertium_;
    PseudoLocalizer pseudo_;
};

} // namespace parlo::service

#pragma once

// Pseudo-localization: a stand-in translation that shows, without a real translator, which texts
// are localized and whether the UI survives longer texts. Letters become accented look-alikes, the
// text is wrapped in brackets and padded by about 30 %, and every protected piece (format
// arguments, tags, entities, line breaks) is left exactly as it was. The same input always gives
// the same output.

#include "Programs/parlo-service/Translator.h"

#include <string>
#include <string_view>

namespace parlo::service
{

std::string PseudoLocalize(std::string_view text);

class PseudoLocalizer final : public Translator
{
public:
    std::string Name() const override { return "pseudo-localization"; }
    BatchTranslation Translate(const std::vector<std::string>& texts) override;
};

} // namespace parlo::service

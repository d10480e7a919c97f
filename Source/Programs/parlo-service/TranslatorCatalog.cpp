/*
 * Picks a backend per language pair: Apertium translators are built once from the pairs listed
 * under the modes path, and For falls back to the pseudo-localizer whenever no pair matches.
 */
#include "Programs/parlo-service/TranslatorCatalog.h"

namespace parlo::service
{

TranslatorCatalog::TranslatorCatalog(const std::filesystem::path& apertiumModes)
{
    if (apertiumModes.empty())
    {
        return;
    }
    for (ApertiumPair& pair : ListApertiumPairs(apertiumModes))
    {
        apertium_.push_back(std::make_unique<ApertiumTranslator>(std::move(pair)));
    }
}

Translator& TranslatorCatalog::For(std::string_view nativeCulture, std::string_view culture)
{
    const std::string from = LanguageOfCulture(nativeCulture);
    const std::string to = LanguageOfCulture(culture);
    // An unknown language on either side, or the same language on both, goes straight to
    // pseudo-localization; otherwise the first pair in listing order that matches wins.
    if (!from.empty() && !to.empty() && from != to)
    {
        for (const auto& translator : apertium_)
        {
            if (translator->Pair().sourceLanguage == from && translator->Pair().targetLanguage == to)
            {
                return *translator;
            }
        }
    }
    return pseudo_;
}

std::vector<std::string> TranslatorCatalog::ApertiumModes() const
{
    std::vector<std::string> modes;
    for (const auto& translator : apertium_)
    {
        modes.push_back(translator->Pair().mode);
    }
    return modes;
}

} // namespace parlo::service

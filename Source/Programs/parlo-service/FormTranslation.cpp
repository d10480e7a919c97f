#include "Programs/parlo-service/FormTranslation.h"

#include "Programs/parlo-service/ProtectedText.h"
#include "Programs/parlo-service/TextCase.h"

#include <algorithm>
#include <map>
#include <optional>

namespace parlo::service
{
namespace
{

// Forms inside forms inside forms: deeper wordings stay as they are, so that a hostile text cannot
// make the service recurse without end.
constexpr int kDeepestForms = 4;

BatchTranslation TranslateAtDepth(Translator& backend, const std::vector<std::string>& texts, int depth)
{
    BatchTranslation result = backend.Translate(texts);
    if (!result.error.empty() || depth >= kDeepestForms)
    {
        return result;
    }
    std::vector<std::string> wordings;
    for (const std::string& text : texts)
    {
        for (const FormWording& wording : FormWordings(text))
        {
            wordings.emplace_back(text, wording.offset, wording.length);
        }
    }
    if (wordings.empty())
    {
        return result;
    }
    std::sort(wordings.begin(), wordings.end());
    wordings.erase(std::unique(wordings.begin(), wordings.end()), wordings.end());
    BatchTranslation translatedWordings = TranslateAtDepth(backend, wordings, depth + 1);
    if (!translatedWordings.error.empty())
    {
        return {{}, translatedWordings.error};
    }
    std::map<std::string, std::optional<std::string>, std::less<>> byWording;
    for (size_t i = 0; i < wordings.size() && i < translatedWordings.texts.size(); ++i)
    {
        std::optional<std::string>& translation = translatedWordings.texts[i];
        // A form goes on in the middle of a sentence: a backend that took its first word for the
        // start of one must not leave it capitalised.
        if (translation && StartsWithLowercase(wordings[i]))
        {
            LowercaseFirstLetter(*translation);
        }
        byWording.emplace(std::move(wordings[i]), std::move(translation));
    }
    const auto lookUp = [&](std::string_view wording) -> std::optional<std::string>
    {
        const auto found = byWording.find(wording);
        return found == byWording.end() ? std::nullopt : found->second;
    };
    // The backend kept every argument with forms exactly as it was, so the translated text holds
    // the source wordings, wherever the backend moved them.
    for (std::optional<std::string>& text : result.texts)
    {
        if (text)
        {
            *text = ReplaceFormWordings(*text, lookUp);
        }
    }
    return result;
}

} // namespace

BatchTranslation TranslateWithForms(Translator& backend, const std::vector<std::string>& texts)
{
    return TranslateAtDepth(backend, texts, 0);
}

} // namespace parlo::service

#include "Programs/parlo-service/FormTranslation.h"

#include "Programs/parlo-service/ProtectedText.h"
#include "Programs/parlo-service/PseudoLocalizer.h"
#include "Programs/parlo-service/TestStrings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace parlo::service
{
namespace
{

// A backend that capitalises every letter outside the protected pieces, records each batch it is
// given, and can be told to fail one text, or a whole call, or to answer a text with something
// else.
class ShoutingBackend final : public Translator
{
public:
    std::string Name() const override { return "shouting"; }

    BatchTranslation Translate(const std::vector<std::string>& texts) override
    {
        batches.push_back(texts);
        if (failCall == batches.size())
        {
            return {{}, "the backend is down"};
        }
        BatchTranslation result;
        for (const std::string& text : texts)
        {
            if (const auto answer = answers.find(text); answer != answers.end())
            {
                result.texts.push_back(answer->second);
                continue;
            }
            std::string out;
            for (const TextPiece& piece : SplitProtected(text))
            {
                for (const char c : piece.text)
                {
                    out += !piece.isProtected && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                }
            }
            result.texts.push_back(out);
        }
        return result;
    }

    std::vector<std::vector<std::string>> batches;
    std::map<std::string, std::optional<std::string>> answers;
    size_t failCall = 0; // 1-based number of the call that fails as a whole; 0 for none
};

using Texts = std::vector<std::optional<std::string>>;

TEST(FormTranslation, TranslatesTheWordingOfEveryFormAsATextOfItsOwn)
{
    ShoutingBackend backend;
    const BatchTranslation result = TranslateWithForms(
        backend, {"You have {Count} {Count}|plural(one=pelt,other=pelts).", "{Gender}|gender(He,She) left",
                  "{Place}|ordinal(one=st,other=th) place", "{Name}|hpp(Is,Are)", "Plain {0}"});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.texts,
              (Texts{"YOU HAVE {Count} {Count}|plural(one=PELT,other=PELTS).", "{Gender}|gender(HE,SHE) LEFT",
                     "{Place}|ordinal(one=ST,other=TH) PLACE", "{Name}|hpp(IS,ARE)", "PLAIN {0}"}));
    // The sentences in one call, then each distinct wording once in a second.
    ASSERT_EQ(backend.batches.size(), 2u);
    EXPECT_EQ(backend.batches[1],
              (std::vector<std::string>{"Are", "He", "Is", "She", "pelt", "pelts", "st", "th"}));
}

TEST(FormTranslation, KeepsEscapesTagsArgumentsAndLineBreaksInsideForms)
{
    ShoutingBackend backend;
    const BatchTranslation result = TranslateWithForms(
        backend, {"{Count}|plural(one=One <Bold attr=\"x\">enemy</> remains,other={Count} enemies\r\nremain)",
                  "{N}|plural(one=\"a `\"big`\" one\",other=# arrows)",
                  "{A}|plural(one={B}|gender(his,her) pelt,other=pelts)"});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(
        result.texts,
        (Texts{"{Count}|plural(one=ONE <Bold attr=\"x\">ENEMY</> REMAINS,other={Count} ENEMIES\r\nREMAIN)",
               "{N}|plural(one=\"A `\"BIG`\" ONE\",other=# ARROWS)",
               "{A}|plural(one={B}|gender(HIS,HER) PELT,other=PELTS)"}));
    // Forms inside a form are a third round.
    ASSERT_EQ(backend.batches.size(), 3u);
    EXPECT_EQ(backend.batches[2], (std::vector<std::string>{"her", "his"}));
}

TEST(FormTranslation, AWordingThatFailsOrDoesNotFitStaysAndAFailedTextStaysUntranslated)
{
    ShoutingBackend backend;
    backend.answers = {{"pelts", std::nullopt},
                       {"many", "MANY, MANY"},
                       {"{N}|plural(one=cat,other=cats) broken", std::nullopt}};
    const BatchTranslation result =
        TranslateWithForms(backend, {"{N}|plural(one=pelt,other=pelts)", "{N}|plural(one=few,other=many)",
                                     "{N}|plural(one=cat,other=cats) broken"});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.texts,
              (Texts{"{N}|plural(one=PELT,other=pelts)", "{N}|plural(one=FEW,other=many)", std::nullopt}));
}

TEST(FormTranslation, ABackendFailureInAnyRoundFailsTheBatch)
{
    for (const size_t failing : {1u, 2u, 3u})
    {
        ShoutingBackend backend;
        backend.failCall = failing;
        const BatchTranslation result =
            TranslateWithForms(backend, {"{A}|plural(one={B}|gender(his,her) pelt,other=pelts)"});
        EXPECT_EQ(result.error, "the backend is down") << failing;
        EXPECT_TRUE(result.texts.empty()) << failing;
    }
}

TEST(FormTranslation, StopsGoingIntoFormsAFewLevelsDown)
{
    // Forms nested two hundred deep: the outer levels are translated, the rest stays as it was.
    std::string text = "pelt";
    for (int level = 0; level < 200; ++level)
    {
        text = "{N}|plural(one=" + text + ",other=pelts)";
    }
    ShoutingBackend backend;
    const BatchTranslation result = TranslateWithForms(backend, {text});
    ASSERT_EQ(result.error, "");
    ASSERT_TRUE(result.texts.at(0));
    EXPECT_LE(backend.batches.size(), 8u);
    EXPECT_EQ(result.texts[0]->rfind("other=PELTS)"), text.size() - 12) << "the outermost form";
    EXPECT_NE(result.texts[0]->find("(one=pelt,other=pelts)"), std::string::npos) << "the innermost form";
    EXPECT_EQ(ProtectedConstructs(*result.texts[0]), ProtectedConstructs(text));
}

TEST(FormTranslation, PseudoLocalizesTheFormsOfTheCorpusAndKeepsEveryConstruct)
{
    PseudoLocalizer backend;
    const auto& texts = testing::GameUiTexts();
    const BatchTranslation result = TranslateWithForms(backend, texts);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.texts.size(), texts.size());
    size_t withForms = 0;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        ASSERT_TRUE(result.texts[i]) << texts[i];
        const std::string& out = *result.texts[i];
        EXPECT_EQ(ProtectedConstructs(out), ProtectedConstructs(texts[i])) << texts[i] << " -> " << out;
        for (const FormWording& wording : FormWordings(texts[i]))
        {
            ++withForms;
            EXPECT_EQ(out.find("=" + texts[i].substr(wording.offset, wording.length) + ","),
                      std::string::npos)
                << "an English form in: " << out;
        }
    }
    EXPECT_GT(withForms, 30u);
    EXPECT_EQ(*TranslateWithForms(backend, {"{Count}|plural(one=pelt,other=pelts)"}).texts.at(0),
              "[{Count}|plural(one=[þéļţ·],other=[þéļţš·])]");
}

} // namespace
} // namespace parlo::service

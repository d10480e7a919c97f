/*
 * Tests TranslateWithForms against MarkingBackend, a translator that wraps every unprotected piece
 * in «», so each output shows which wordings reached the backend and which stayed whole. The
 * recorded batches show the rounds: the first call carries the whole texts, and each later call
 * carries the sorted, deduplicated form wordings of one nesting level. Canned answers and a
 * failing call number let the tests drive lowercasing, failed or ill-fitting wordings, whole-call
 * failures and the nesting limit. A last test runs the pseudo-localizer over a corpus of game
 * texts.
 */
#include "Programs/parlo-service/FormTranslation.h"

#include "Programs/parlo-service/ProtectedText.h"
#include "Programs/parlo-service/PseudoLocalizer.h"
#include "Programs/parlo-service/Testing/TestStrings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace parlo::service
{
namespace
{

// A backend that puts every piece it would translate in «», records each batch it is given, and
// can be told to fail one text, or a whole call, or to answer a text with something else.
class MarkingBackend final : public Translator
{
public:
    std::string Name() const override { return "marking"; }

    BatchTranslation Translate(const std::vector<std::string>& texts) override
    {
        batches.push_back(texts);
        // The batch is recorded first, so batches.size() is the 1-based number of this call; with
        // failCall left at 0 no call matches, since the size is at least 1 here.
        if (failCall == batches.size())
        {
            return {{}, "the backend is down"};
        }
        BatchTranslation result;
        for (const std::string& text : texts)
        {
            // A canned answer, nullopt included, replaces the marking, so a test can make one text
            // fail or give it a wording that cannot fit its place.
            if (const auto answer = answers.find(text); answer != answers.end())
            {
                result.texts.push_back(answer->second);
                continue;
            }
            std::string out;
            // Only pieces not flagged isProtected get «», so the expected strings show exactly
            // what TranslateWithForms exposed to translation.
            for (const TextPiece& piece : SplitProtected(text))
            {
                out += piece.isProtected ? piece.text : "«" + piece.text + "»";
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
    MarkingBackend backend;
    const BatchTranslation result = TranslateWithForms(
        backend, {"You have {Count} {Count}|plural(one=pelt,other=pelts).", "{Gender}|gender(He,She) left",
                  "{Place}|ordinal(one=st,other=th) place", "{Name}|hpp(Is,Are)", "Plain {0}"});
    ASSERT_EQ(result.error, "");
    // The first round marks the sentence around each form but leaves the whole form argument
    // unmarked; the marks inside the forms come from the second round, where each wording was a
    // text of its own.
    EXPECT_EQ(result.texts,
              (Texts{"«You have» {Count} {Count}|plural(one=«pelt»,other=«pelts»)«.»",
                     "{Gender}|gender(«He»,«She») «left»", "{Place}|ordinal(one=«st»,other=«th») «place»",
                     "{Name}|hpp(«Is»,«Are»)", "«Plain» {0}"}));
    // The sentences in one call, then each distinct wording once in a second.
    ASSERT_EQ(backend.batches.size(), 2u);
    // Duplicates are gone, and byte order puts capitals first, so Are, He, Is and She come before
    // pelt.
    EXPECT_EQ(backend.batches[1],
              (std::vector<std::string>{"Are", "He", "Is", "She", "pelt", "pelts", "st", "th"}));
}

TEST(FormTranslation, KeepsEscapesTagsArgumentsAndLineBreaksInsideForms)
{
    MarkingBackend backend;
    const BatchTranslation result = TranslateWithForms(
        backend, {"{Count}|plural(one=One <Bold attr=\"x\">enemy</> remains,other={Count} enemies\r\nremain)",
                  "{N}|plural(one=\"a `\"big`\" one\",other=# arrows)",
                  "{A}|plural(one={B}|gender(his,her) pelt,other=pelts)"});
    ASSERT_EQ(result.error, "");
    // Escapes, tags, nested arguments and the CRLF stay unmarked inside the wordings, because each
    // wording is split into protected pieces again when it is translated as a text.
    EXPECT_EQ(result.texts, (Texts{"{Count}|plural(one=«One» <Bold attr=\"x\">«enemy»</> "
                                   "«remains»,other={Count} «enemies»\r\n«remain»)",
                                   "{N}|plural(one=\"«a» `\"«big»`\" «one»\",other=# «arrows»)",
                                   "{A}|plural(one={B}|gender(«his»,«her») «pelt»,other=«pelts»)"}));
    // Forms inside a form are a third round.
    ASSERT_EQ(backend.batches.size(), 3u);
    // The gender form inside the plural wording only shows up once that wording is a text of its
    // own, so his and her reach the backend in a third call.
    EXPECT_EQ(backend.batches[2], (std::vector<std::string>{"her", "his"}));
}

TEST(FormTranslation, AFormThatBeginsInLowerCaseDoesSoInTranslation)
{
    MarkingBackend backend;
    // The backend answers with capitals: item and items begin in lowercase, so their translations
    // get a lowercase first letter, and ñu shows this works on a multibyte letter.
    backend.answers = {{"item", "Elemento"}, {"items", "Elementos"}, {"ñu", "Ñu grande"}};
    const BatchTranslation result =
        TranslateWithForms(backend, {"{N}|plural(one=item,other=items)", "{G}|gender(élan,Élan,ñu,Big)",
                                     "{N}|plural(one=# x,other={N} y)"});
    ASSERT_EQ(result.error, "");
    // Only a wording that begins in lowercase has its translation lowered, so Big keeps its
    // capital; élan and Élan have no canned answer and come back marked.
    EXPECT_EQ(result.texts,
              (Texts{"{N}|plural(one=elemento,other=elementos)", "{G}|gender(«élan»,«Élan»,ñu grande,«Big»)",
                     "{N}|plural(one=# «x»,other={N} «y»)"}));
}

TEST(FormTranslation, AWordingThatFailsOrDoesNotFitStaysAndAFailedTextStaysUntranslated)
{
    MarkingBackend backend;
    // pelts fails, the translation of many holds a comma that cannot stand in an unquoted form,
    // and the third whole text fails.
    backend.answers = {{"pelts", std::nullopt},
                       {"many", "many, many"},
                       {"{N}|plural(one=cat,other=cats) broken", std::nullopt}};
    const BatchTranslation result =
        TranslateWithForms(backend, {"{N}|plural(one=pelt,other=pelts)", "{N}|plural(one=few,other=many)",
                                     "{N}|plural(one=cat,other=cats) broken"});
    ASSERT_EQ(result.error, "");
    // A failed or ill-fitting wording keeps its source wording while its sibling is still
    // translated, and the failed text gives nullopt rather than an error for the batch.
    EXPECT_EQ(result.texts, (Texts{"{N}|plural(one=«pelt»,other=pelts)", "{N}|plural(one=«few»,other=many)",
                                   std::nullopt}));
}

TEST(FormTranslation, ABackendFailureInAnyRoundFailsTheBatch)
{
    // This text needs three calls (sentence, outer wordings, inner gender wordings); failing each
    // in turn shows that an error at any depth empties the texts and carries the backend's
    // message.
    for (const size_t failing : {1u, 2u, 3u})
    {
        MarkingBackend backend;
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
    // Each pass wraps the previous text, giving 200 plural forms nested inside each other with
    // pelt at the centre.
    for (int level = 0; level < 200; ++level)
    {
        text = "{N}|plural(one=" + text + ",other=pelts)";
    }
    MarkingBackend backend;
    const BatchTranslation result = TranslateWithForms(backend, {text});
    ASSERT_EQ(result.error, "");
    ASSERT_TRUE(result.texts.at(0));
    // kDeepestForms is 4, so depths 0 to 4 make five backend calls at most; the test only bounds
    // the count at eight.
    EXPECT_LE(backend.batches.size(), 8u);
    EXPECT_TRUE(result.texts[0]->ends_with(",other=«pelts»)")) << "the outermost form";
    EXPECT_NE(result.texts[0]->find("(one=pelt,other=pelts)"), std::string::npos) << "the innermost form";
    // The inner levels stay as they were, so the protected constructs of the whole text must still
    // equal those of the input.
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
            // A wording still found verbatim between = and a comma means that form stayed in
            // English; only wordings followed by a comma are checked this way.
            EXPECT_EQ(out.find("=" + texts[i].substr(wording.offset, wording.length) + ","),
                      std::string::npos)
                << "an English form in: " << out;
        }
    }
    // Makes sure the corpus really holds forms, so the loop above checks something.
    EXPECT_GT(withForms, 30u);
    // The form argument stays outside the brackets, and each wording is pseudo-localized as a text
    // of its own with its own brackets.
    EXPECT_EQ(*TranslateWithForms(backend, {"{Count}|plural(one=pelt,other=pelts)"}).texts.at(0),
              "[{Count}|plural(one=[þéļţ·],other=[þéļţš·])]");
}

} // namespace
} // namespace parlo::service

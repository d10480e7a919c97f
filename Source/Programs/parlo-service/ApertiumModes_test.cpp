/*
 * Checks the three functions of ApertiumModes.h on literal inputs: the mode-file parser on a valid
 * pipeline and on shell constructs it must refuse, the culture-to-language mapping, and the folder
 * listing on a temporary folder of mode files. Each test stands alone, and the listing test writes
 * and removes its own folder.
 */
#include "Programs/parlo-service/ApertiumModes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace parlo::service
{
namespace
{

TEST(ApertiumModes, ReadsThePipelineAsArgumentVectorsWithNullFlush)
{
    std::string error;
    // The first path holds a space and must stay one argument. "$2" vanishes, "$1" becomes "-n",
    // and "-z" goes right after each program name, ahead of its own arguments.
    const auto pipeline = ParseModePipeline("lt-proc '/usr/share/a b/x.automorf.bin' | apertium-tagger -g $2 "
                                            "'/p/x.prob' | lt-proc $1 \"/p/gen.bin\"\n",
                                            error);
    ASSERT_TRUE(pipeline) << error;
    const std::vector<CommandLine> expected = {
        {"lt-proc", "-z", "/usr/share/a b/x.automorf.bin"},
        {"apertium-tagger", "-z", "-g", "/p/x.prob"},
        {"lt-proc", "-z", "-n", "/p/gen.bin"},
    };
    EXPECT_EQ(*pipeline, expected);
}

TEST(ApertiumModes, RefusesWhatOnlyAShellWouldDo)
{
    // Each entry has exactly one construct the parser rejects, and each refusal must come with a
    // reason.
    const char* const refused[] = {
        "lt-proc x.bin; rm -rf /tmp/x",
        "lt-proc x.bin > /tmp/out",
        "lt-proc $(cat f)",
        "lt-proc `id`",
        "lt-proc $HOME/x.bin",
        "lt-proc x.bin &",
        "lt-proc 'open",
        "lt-proc x | | y",
        "lt-proc \"$HOME\"",
    };
    for (const char* text : refused)
    {
        std::string error;
        EXPECT_FALSE(ParseModePipeline(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(ApertiumModes, MapsCulturesToLanguages)
{
    const std::pair<const char*, const char*> cases[] = {
        {"es", "es"},  {"es-MX", "es"},   {"eng", "en"},   {"spa", "es"}, {"glg", "gl"},
        {"epo", "eo"}, {"zh-Hans", "zh"}, {"pt_BR", "pt"}, {"xx", ""},    {"", ""},
    };
    for (const auto& [culture, language] : cases)
    {
        EXPECT_EQ(LanguageOfCulture(culture), language) << culture;
    }
}

TEST(ApertiumModes, ListsOnlyPlainPairsOfKnownLanguages)
{
    // The process id keeps concurrent runs of this test out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("parlo-modes-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const char* name : {"eng-spa.mode", "en-gl.mode", "eng-cat_valencia.mode", "en-eo-bytecode.mode",
                             "xx-yy.mode", "README", "spa-eng.mode"})
    {
        std::ofstream(folder / name) << "lt-proc x.bin\n";
    }
    const auto pairs = ListApertiumPairs(folder);
    // The folder is removed before the assertions so that a failing ASSERT cannot leave it behind.
    std::filesystem::remove_all(folder);

    // Only "en-gl", "eng-spa" and "spa-eng" qualify, and they are expected in name order.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].mode, "en-gl");
    EXPECT_EQ(pairs[0].sourceLanguage, "en");
    EXPECT_EQ(pairs[0].targetLanguage, "gl");
    EXPECT_EQ(pairs[1].mode, "eng-spa");
    EXPECT_EQ(pairs[1].targetLanguage, "es");
    EXPECT_EQ(pairs[2].mode, "spa-eng");
    EXPECT_TRUE(ListApertiumPairs(folder / "missing").empty());
}

} // namespace
} // namespace parlo::service

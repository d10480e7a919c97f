// Where the parlo program finds the plugin's folder: beside itself, in each layout it can be laid
// out in, and nowhere else.

#include "Programs/parlo/PluginFolder.h"

#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

using parlo::cli::FindPluginFolder;
using parlo::testing::TempDir;

// One layout to build: the files to create, where the program sits, and either the folder expected
// or the folders expected in `tried`. All paths are relative to a fresh TempDir.
struct LayoutCase
{
    const char* name;
    std::vector<std::string> files;      // made below the temporary folder
    const char* program;                 // the program's path below it
    std::optional<std::string> expected; // the folder found, below it
    std::vector<std::string> tried;      // the folders looked in when none is found, below it
};

TEST(PluginFolderTest, IsFoundBesideTheProgramInEachLayout)
{
    // The third case puts a descriptor in both folders to pin the search order. The fifth puts
    // descriptors one level too high and one too deep, to show that only the two folders are
    // looked in.
    const LayoutCase cases[] = {
        {"installed: share/parlo beside bin",
         {"prefix/bin/parlo", "prefix/share/parlo/parlo.uplugin",
          "prefix/share/parlo/Resources/ButtonIcon_40x.png"},
         "prefix/bin/parlo",
         "prefix/share/parlo",
         {}},
        {"the program inside the plugin's folder",
         {"plugin/parlo", "plugin/parlo.uplugin", "plugin/Resources/ButtonIcon_40x.png"},
         "plugin/parlo",
         "plugin",
         {}},
        {"share/parlo wins over the program's own folder",
         {"prefix/bin/parlo", "prefix/bin/parlo.uplugin", "prefix/share/parlo/parlo.uplugin"},
         "prefix/bin/parlo",
         "prefix/share/parlo",
         {}},
        {"a folder without the descriptor is not the plugin's",
         {"prefix/bin/parlo", "prefix/share/parlo/Resources/ButtonIcon_40x.png"},
         "prefix/bin/parlo",
         std::nullopt,
         {"prefix/share/parlo", "prefix/bin"}},
        {"a descriptor elsewhere is not looked for",
         {"prefix/bin/parlo", "prefix/parlo.uplugin", "prefix/bin/share/parlo/parlo.uplugin"},
         "prefix/bin/parlo",
         std::nullopt,
         {"prefix/share/parlo", "prefix/bin"}},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh temporary folder for each case keeps the files of one layout out of the next.
        TempDir dir;
        for (const std::string& file : c.files)
        {
            // Only existence matters to the search, so every file, the program included, gets the
            // same placeholder contents.
            dir.Write(file, "x");
        }
        std::vector<std::string> tried;
        const std::optional<std::string> found = FindPluginFolder(dir.File(c.program), tried);
        if (c.expected)
        {
            // `tried` is checked only when nothing is found, since a successful search may stop
            // after the first folder.
            EXPECT_EQ(found, dir.File(*c.expected));
        }
        else
        {
            EXPECT_EQ(found, std::nullopt);
            std::vector<std::string> expectedTried;
            for (const std::string& folder : c.tried)
            {
                // Expected folders go through dir.File like the program path, so both sides share
                // one form.
                expectedTried.push_back(dir.File(folder));
            }
            EXPECT_EQ(tried, expectedTried);
        }
    }
}

TEST(PluginFolderTest, AnUnknownProgramPathFindsNothing)
{
    std::vector<std::string> tried;
    // The empty path returns before any folder is recorded, so `tried` stays empty.
    EXPECT_EQ(FindPluginFolder("", tried), std::nullopt);
    EXPECT_TRUE(tried.empty());
}

} // namespace

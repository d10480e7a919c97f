// parlo translate against the real parlo-service on 127.0.0.1, both run as a user runs them (the built
// programs, started as processes), on a copy of the sample project in a temporary folder.

#include "EngineLayer/Core/TextEncoding.h"
#include "EngineLayer/Testing/RecordingFileSystem.h"
#include "EngineLayer/Testing/TempDir.h"
#include "LocalizationTools/Data/Archive.h"
#include "Programs/parlo-service/ApertiumModes.h"
#include "Programs/parlo-service/ServiceOptions.h"
#include "Programs/parlo/Testing/ProgramRuns.h"
#include "ZipArchive/Testing/ZipTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

namespace parlo::testing
{
namespace
{

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The pristine sample that each test copies. Tests compare their copy's archives against these
// files, so nothing may write here.
const fs::path kSample = fs::path(PARLO_REPO_ROOT) / "Examples" / "SampleGame";
// The native culture is not translated, so the five others are what the "5 cultures" in the run
// output counts.
const std::vector<std::string> kCultures = {"en", "es", "ca", "fr", "de", "ja"};
// Entries of this culture must come through every run byte for byte unchanged.
constexpr const char* kNativeCulture = "en";

// One archive entry's source and translation text, the pair compared before and after a run.
struct Text
{
    std::string source;
    std::string translation;
};

// An archive's entries by "namespace/key"; a file that does not read fails the test.
std::map<std::string, Text> ArchiveEntries(const fs::path& path)
{
    RecordingFileSystem files;
    const Result<loc::Archive> archive = loc::ReadArchive(files, path.string());
    EXPECT_TRUE(archive.ok()) << archive.status().ToString();
    std::map<std::string, Text> entries;
    // A failed read has already recorded a failure above; the empty fallback archive then gives an
    // empty map instead of an exception.
    loc::ForEachEntry(archive.value_or(loc::Archive{}).root,
                      [&](const std::string& ns, const loc::ArchiveEntry& entry) {
                          // Keys go through std::map's operator[], so a repeated "namespace/key"
                          // keeps the last entry read.
                          entries[ns + "/" + entry.key] = {entry.source.text, entry.translation.text};
                      });
    return entries;
}

// What no translation may lose or alter, in sorted order: format arguments, with the names of their
// plural/gender/ordinal forms but not the forms' words (those are translated), rich-text tags,
// entities, and line breaks, also those inside the forms.
std::vector<std::string> ProtectedSpans(const std::string& text)
{
    // The alternatives, in order: a "{...}" argument with no braces or "|" inside, optionally
    // followed by "|word(forms)" (group 1, with the forms in group 2); a tag "<...>"; an entity
    // "&name;" or "&#...;"; and a line break.
    static const std::regex spans(R"(\{[^{}|]*\}(\|[a-z]+\(([^()]*)\))?|<[^<>]*>|&#?[A-Za-z0-9]+;|\n)");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), spans); it != std::sregex_iterator(); ++it)
    {
        const std::smatch& match = *it;
        // Without a forms suffix, the whole match is one span.
        if (!match[1].matched)
        {
            found.push_back(match.str());
            continue;
        }
        // The text from the match's start through the opening parenthesis, e.g. "{Count}|plural("
        // for "{Count}|plural(one=pelt,other=pelts)".
        std::string names = match.str().substr(0, match.position(2) - match.position(0));
        const std::string forms = match.str(2);
        // Each comma-separated form contributes its name and "=" to `names`, and its words are
        // scanned recursively so that tags and line breaks inside a form still count. For the
        // example above, `names` ends as "{Count}|plural(one=,other=)", and the words "pelt" and
        // "pelts" are left out.
        for (size_t start = 0;;)
        {
            // find returns npos after the last form; clamping to forms.size() both cuts the last
            // substring and marks the loop's end.
            const size_t comma = std::min(forms.find(',', start), forms.size());
            const std::string form = forms.substr(start, comma - start);
            const size_t equals = form.find('=');
            names +=
                (start == 0 ? "" : ",") + (equals == std::string::npos ? "" : form.substr(0, equals + 1));
            for (std::string& inner :
                 ProtectedSpans(equals == std::string::npos ? form : form.substr(equals + 1)))
            {
                found.push_back(std::move(inner));
            }
            if (comma == forms.size())
            {
                break;
            }
            start = comma + 1;
        }
        found.push_back(names + ")");
    }
    // Sorting makes the comparison ignore order: a translation may move arguments and tags, but
    // not drop, add or alter one.
    std::sort(found.begin(), found.end());
    return found;
}

// The forms of each format argument in `text` as written ("|plural(one=pelt,other=pelts)").
std::vector<std::string> Forms(const std::string& text)
{
    // Only the "}|word(...)" suffix is matched, with no parenthesis inside the forms. Matches come
    // in text order, and callers compare the lists position by position.
    static const std::regex forms(R"(\}\|[a-z]+\([^()]*\))");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), forms); it != std::sregex_iterator(); ++it)
    {
        found.push_back(it->str());
    }
    return found;
}

// The files of `root` by relative path, with their content, but those `skip` says to leave out.
template <class Skip> std::map<std::string, std::string> TreeFiles(const fs::path& root, Skip skip)
{
    std::map<std::string, std::string> files;
    // recursive_directory_iterator throws if `root` does not exist.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        // generic_string uses "/" on every platform, which the skip predicates' prefix tests rely
        // on.
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        // Directories are never listed, so a folder that is created or removed empty is not a
        // difference.
        if (entry.is_regular_file() && !skip(relative))
        {
            files[relative] = ReadFile(entry.path());
        }
    }
    return files;
}

// The paths that are in one map but not the other or differ in content.
std::vector<std::string> DifferingFiles(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after)
{
    std::vector<std::string> differing;
    // A path missing from `after` is reported as "(gone)" and a differing one as "(changed)". The
    // second loop adds only paths new in `after`, so no path is listed twice. An empty result
    // means both trees match.
    for (const auto& [path, content] : before)
    {
        const auto found = after.find(path);
        if (found == after.end() || found->second != content)
        {
            differing.push_back(path + (found == after.end() ? " (gone)" : " (changed)"));
        }
    }
    for (const auto& [path, content] : after)
    {
        if (!before.count(path))
        {
            differing.push_back(path + " (new)");
        }
    }
    return differing;
}

bool ApertiumTranslatesEnglishTo(const std::string& language)
{
    // Reads the folder named by a default ServiceOptions. An absent folder lists no pairs, so the
    // answer is then false.
    for (const service::ApertiumPair& pair :
         service::ListApertiumPairs(service::ServiceOptions{}.apertiumModes))
    {
        if (pair.sourceLanguage == "en" && pair.targetLanguage == language)
        {
            return true;
        }
    }
    return false;
}

// Each test runs on its own copy of the sample in a temporary folder, so parlo may rewrite files
// freely while the sample stays the reference.
class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp also keeps the test body from running.
        if (!fs::exists(kSample / "SampleGame.uproject"))
        {
            GTEST_SKIP() << "the sample project is not there (scripts/make-sample-game writes it)";
        }
        fs::copy(kSample, project_, fs::copy_options::recursive);
    }

    std::unique_ptr<ServiceProcess> StartService(const std::vector<std::string>& extraArgs = {})
    {
        // Each service started by a test gets its own numbered log file, so several services in
        // one test keep separate logs.
        auto service = std::make_unique<ServiceProcess>(
            extraArgs, dir_.File("service-" + std::to_string(++services_) + ".log"));
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; callers assert on Url themselves.
        EXPECT_FALSE(service->Url().empty()) << "parlo-service did not start:\n" << service->Log();
        return service;
    }

    RunResult Translate(const ServiceProcess& service)
    {
        // Every translate run of a test writes its output to the same file.
        return RunParlo({"translate", "--yes", "--host", service.Url(), "--project", project_.string()},
                        dir_.File("translate.txt"));
    }

    RunResult SetSetting(const std::string& key, const std::string& value)
    {
        return RunParlo({"settings", "set", key, value, "--project", project_.string()},
                        dir_.File("settings.txt"));
    }

    fs::path Localization() const { return project_ / "Content" / "Localization"; }
    static fs::path ArchivePath(const fs::path& root, const std::string& culture)
    {
        return root / "Content" / "Localization" / "Game" / culture / "Game.archive";
    }

    TempDir dir_;
    // dir_ is declared before project_, so its path exists when this initialiser runs.
    fs::path project_ = fs::path(dir_.Path()) / "SampleGame";
    int services_ = 0;
};

TEST_F(EndToEnd, TranslatesWhatWasUntranslatedAndKeepsEverythingElse)
{
    const auto service = StartService();
    ASSERT_FALSE(service->Url().empty());

    const RunResult run = Translate(*service);

    ASSERT_EQ(run.ExitStatus, 0) << run.Output << service->Log();
    // The count must be at least 1: a leading 1–9 rules out "0".
    EXPECT_THAT(run.Output, ContainsRegex("Translated [1-9][0-9]* entries in 5 cultures"));
    for (const std::string& culture : kCultures)
    {
        SCOPED_TRACE(culture);
        const std::map<std::string, Text> before = ArchiveEntries(ArchivePath(kSample, culture));
        const std::map<std::string, Text> after = ArchiveEntries(ArchivePath(project_, culture));
        ASSERT_EQ(after.size(), before.size());
        size_t translated = 0;
        size_t formsTranslated = 0;
        // When pseudo-localization handled this culture, every form word must change; Apertium
        // only changes the words it knows.
        const bool pseudoLocalized = std::regex_search(
            run.Output, std::regex("Game/" + culture + ": [0-9]+ entries translated by pseudo-localization"));
        for (const auto& [key, old] : before)
        {
            SCOPED_TRACE(key);
            ASSERT_TRUE(after.count(key));
            const Text& now = after.at(key);
            EXPECT_EQ(now.source, old.source);
            // The native culture and entries that were already translated must stay exactly as
            // they were.
            if (culture == kNativeCulture || !old.translation.empty())
            {
                EXPECT_EQ(now.translation, old.translation); // untouched, byte for byte
                continue;
            }
            // Every entry that was empty before the run must now have a translation.
            EXPECT_THAT(now.translation, Not(IsEmpty()));
            EXPECT_EQ(ProtectedSpans(now.translation), ProtectedSpans(old.source))
                << "source: " << old.source << "\ntranslation: " << now.translation;
            // The words of plural and gender forms are translated as well: every one by
            // pseudo-localization, those it knows by Apertium.
            const std::vector<std::string> sourceForms = Forms(old.source);
            const std::vector<std::string> translatedForms = Forms(now.translation);
            // The counts must match before the forms are compared by index.
            ASSERT_EQ(translatedForms.size(), sourceForms.size()) << now.translation;
            for (size_t i = 0; i < sourceForms.size(); ++i)
            {
                // The bool adds 1 for each form whose text changed.
                formsTranslated += translatedForms[i] != sourceForms[i];
                if (pseudoLocalized)
                {
                    EXPECT_NE(translatedForms[i], sourceForms[i]) << "source: " << old.source;
                }
            }
            ++translated;
        }
        if (culture != kNativeCulture)
        {
            // The reported count must equal the entries found empty before the run. The text after
            // "by" names the translator, which may vary.
            EXPECT_THAT(run.Output, HasSubstr("Game/" + culture + ": " + std::to_string(translated) +
                                              " entries translated by"));
            EXPECT_TRUE(fs::exists(project_ / "Content" / "Localization" / "Game" / culture / "Game.locres"));
            EXPECT_GT(formsTranslated, 0u)
                << "the sample has untranslated texts with plural and gender forms";
        }
    }

    // The backup holds the manifest and every archive as they were before the run.
    const std::map<std::string, std::string> backup =
        zip::testing::ReadMembers(ReadFile(Localization() / "parlo_bak.zip"), nullptr);
    ASSERT_THAT(backup, Not(IsEmpty())) << "no readable backup archive";
    EXPECT_EQ(backup.at("Game/Game.manifest"), ReadFile(kSample / "Content/Localization/Game/Game.manifest"));
    for (const std::string& culture : kCultures)
    {
        const std::string member = "Game/" + culture + "/Game.archive";
        ASSERT_TRUE(backup.count(member)) << member;
        EXPECT_EQ(backup.at(member), ReadFile(ArchivePath(kSample, culture))) << member;
    }
}

TEST_F(EndToEnd, SpanishIsTranslatedByApertiumWithEveryFormatArgumentIntact)
{
    if (!ApertiumTranslatesEnglishTo("es"))
    {
        GTEST_SKIP() << "Apertium's English to Spanish pair is not installed (scripts/install-deps adds it)";
    }
    const auto service = StartService();
    ASSERT_FALSE(service->Url().empty());

    const RunResult run = Translate(*service);

    ASSERT_EQ(run.ExitStatus, 0) << run.Output << service->Log();
    EXPECT_THAT(run.Output, ContainsRegex("Game/es: [0-9]+ entries translated by Apertium"));
    // Any text refused by the pair would be reported as left untranslated, and none may be.
    EXPECT_THAT(run.Output, Not(HasSubstr("left untranslated")));
    const std::map<std::string, Text> before = ArchiveEntries(ArchivePath(kSample, "es"));
    size_t withArguments = 0;
    size_t changedWords = 0;
    for (const auto& [key, now] : ArchiveEntries(ArchivePath(project_, "es")))
    {
        // Only entries that were empty before the run are checked.
        if (!before.at(key).translation.empty())
        {
            continue;
        }
        EXPECT_EQ(ProtectedSpans(now.translation), ProtectedSpans(now.source))
            << key << ": " << now.translation;
        // Counts entries that carry at least one format argument, so the check below shows that
        // arguments were present to protect.
        withArguments += now.source.find('{') != std::string::npos;
        changedWords += now.translation != now.source;
        // Pseudo-localization's brackets would mean the pair was not used.
        EXPECT_THAT(now.translation, Not(HasSubstr("["))) << key;
    }
    EXPECT_GT(withArguments, 10u);
    // The threshold is half of all entries, including those translated before the run, so most
    // texts must have been changed.
    EXPECT_GT(changedWords, before.size() / 2) << "Apertium left most texts as they were";
}

TEST_F(EndToEnd, ASecondRunWithoutTranslateAllTranslatesNothingNew)
{
    const auto service = StartService();
    ASSERT_FALSE(service->Url().empty());
    // With TranslateAll off, the second run below must find nothing to translate.
    ASSERT_EQ(SetSetting("TranslateAll", "False").ExitStatus, 0);
    // The word-count report gains a dated row with every gather; everything else must stay.
    const auto localizationData = [this] {
        return TreeFiles(Localization() / "Game", [](const std::string& path) { return path == "Game.csv"; });
    };

    const RunResult first = Translate(*service);
    ASSERT_EQ(first.ExitStatus, 0) << first.Output << service->Log();
    const std::map<std::string, std::string> afterFirst = localizationData();
    // The first run must have changed the Spanish archive, or an unchanged tree after the second
    // run would prove nothing.
    ASSERT_NE(ReadFile(ArchivePath(project_, "es")), ReadFile(ArchivePath(kSample, "es")));

    const RunResult second = Translate(*service);

    ASSERT_EQ(second.ExitStatus, 0) << second.Output << service->Log();
    EXPECT_THAT(second.Output, HasSubstr("Translated 0 entries in 5 cultures."));
    for (const std::string& culture : kCultures)
    {
        if (culture != kNativeCulture)
        {
            EXPECT_THAT(second.Output, HasSubstr("Game/" + culture + ": nothing to translate"));
        }
    }
    // The comparison is against the state after the first run, not against the sample.
    EXPECT_THAT(DifferingFiles(afterFirst, localizationData()), IsEmpty());
}

TEST_F(EndToEnd, RunAfterRunCompletesAgainstOneServiceHoldingFewTasks)
{
    // Four tasks at most: every run after the fourth finds only tasks whose result was fetched.
    const auto service = StartService({"--max-tasks", "4"});
    ASSERT_FALSE(service->Url().empty());
    // Ten runs against one service exceed its four task slots, so later runs depend on the service
    // reusing tasks whose result was already fetched.
    for (int run = 1; run <= 10; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        const RunResult result = Translate(*service);
        ASSERT_EQ(result.ExitStatus, 0) << result.Output << service->Log();
        EXPECT_THAT(result.Output, ContainsRegex("Translated [0-9]+ entr(y|ies) in 5 cultures"));
    }
    // The service must never have turned a run away as busy.
    EXPECT_THAT(service->Log(), Not(HasSubstr("busy")));
}

TEST_F(EndToEnd, AWrongApiKeyEndsTheRunWithTheServicesMessageAndChangesNothing)
{
    // The key file holds a comment line and one key, which is the only key the service accepts.
    const std::string keys = dir_.Write("keys.txt", "# the one key this service accepts\nright-key-0001\n");
    const auto service = StartService({"--keys", keys});
    ASSERT_FALSE(service->Url().empty());
    const std::string wrongKey = "wrong-key-0002";
    // The project sends a key that is not in the service's file.
    ASSERT_EQ(SetSetting("API_KEY", wrongKey).ExitStatus, 0);
    // Left out: the backups (parlo_bak.zip and the history) and the run's work files, the log, and
    // what the gather step writes before the upload by design (its word-count and conflict reports).
    // The gather scripts are written anew with the engine's CRLF line ends, so they are compared
    // without carriage returns.
    const auto projectFiles = [this]
    {
        std::map<std::string, std::string> files =
            TreeFiles(project_,
                      [](const std::string& path)
                      {
                          const std::string name = fs::path(path).filename().string();
                          // Work files are those whose names start with "parlo_" and end in ".zip"
                          // or ".bin".
                          const bool workFile =
                              name.rfind("parlo_", 0) == 0 &&
                              (fs::path(name).extension() == ".zip" || fs::path(name).extension() == ".bin");
                          return workFile || path.rfind("Saved/Logs/", 0) == 0 ||
                                 path.rfind("Saved/parlo/Backups/", 0) == 0 ||
                                 path.rfind("Saved/parlo/Reports/", 0) == 0 || name == "Game.csv" ||
                                 name == "Game_Conflicts.txt";
                      });
        for (auto& [path, content] : files)
        {
            if (path.rfind("Config/Localization/", 0) == 0)
            {
                // Only files under Config/Localization/ have their carriage returns removed before
                // comparison.
                std::erase(content, '\r');
            }
        }
        return files;
    };
    // The snapshot is taken after the key is set, so the setting's own change is not counted as a
    // difference.
    const std::map<std::string, std::string> before = projectFiles();

    const RunResult run = Translate(*service);

    // The run must end with status 4 when the upload is refused.
    EXPECT_EQ(run.ExitStatus, 4) << run.Output;
    // The service's own refusal, as its log line quotes it, is what the run ends with.
    std::smatch refusal;
    const std::string log = service->Log();
    // Captures the quoted message that the service logs for the refused upload, to be matched
    // against parlo's output.
    ASSERT_TRUE(std::regex_search(log, refusal, std::regex(R"(/api/ueparlo/upload .*Status=0 "([^"]+)\")")))
        << log;
    EXPECT_THAT(run.Output, HasSubstr(refusal[1].str()));
    EXPECT_THAT(refusal[1].str(), HasSubstr("API key"));
    // A refused upload must leave every compared project file as it was.
    EXPECT_THAT(DifferingFiles(before, projectFiles()), IsEmpty());
    // The key is a secret: neither the output nor the log shows it.
    EXPECT_THAT(run.Output, Not(HasSubstr(wrongKey)));
    // parlo's own log file must not contain the key either.
    EXPECT_THAT(ReadFile(project_ / "Saved" / "Logs" / "parlo.log"), Not(HasSubstr(wrongKey)));
}

} // namespace
} // namespace parlo::testing

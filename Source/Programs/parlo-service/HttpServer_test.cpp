/*
 * End-to-end tests of the service over HTTP: each test starts a RunningService, builds a
 * localization project as manifest and archive JSON, packs it as the plugin would, posts it with
 * the plugin's headers, polls the task to its end and inspects the returned archives and summary.
 * The small project has five texts in two namespaces, an English native culture, an es archive
 * with one translation and an fr archive missing one entry, so the counts of characters and
 * entries can be worked out by hand. Other tests cover concurrency and logging, Apertium when
 * installed, refusals, API keys, update checks, the packed sample project, and task capacity and
 * lifetime.
 */
#include "Programs/parlo-service/HttpServer.h"

#include "EngineLayer/Core/Base64.h"
#include "EngineLayer/Core/TextEncoding.h"
#include "LocalizationTools/Data/Archive.h"
#include "Programs/parlo-service/FormTranslation.h"
#include "Programs/parlo-service/ProtectedText.h"
#include "Programs/parlo-service/PseudoLocalizer.h"
#include "Programs/parlo-service/Testing/ServiceTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace parlo::service
{
namespace
{

using nlohmann::json;
using namespace parlo::service::testing;

// The three paths HttpServer routes, all answered only to POST.
const char* const kUpload = "/api/ueparlo/upload";
const char* const kStatus = "/api/ueparlo/status";
const char* const kCheckUpdate = "/api/ue/checkupdate";

struct Text
{
    const char* ns;
    const char* key;
    const char* source;
};

// Plain words, a format argument, a plural form, and a tag with a CRLF. Keys are unique across
// namespaces because the helpers below index translations by key alone.
const Text kTexts[] = {
    {"Menu", "Play", "Play"},
    {"Menu", "Quit", "Quit the game?"},
    {"Menu", "Greeting", "Welcome back, {PlayerName}!"},
    {"Inventory", "Items", "You have {Count} {Count}|plural(one=item,other=items)."},
    {"Inventory", "Tip", "<Bold>Tip:</> drop items you do not need.\r\nThey stay on the ground."},
};

std::string ManifestText()
{
    // A FormatVersion 1 manifest with one subnamespace per namespace, each child giving the source
    // text and one key with its path.
    json manifest = {{"FormatVersion", 1}, {"Namespace", ""}, {"Subnamespaces", json::array()}};
    std::map<std::string, json> namespaces;
    for (const Text& text : kTexts)
    {
        // std::map keeps namespaces in name order, so Inventory comes out before Menu.
        namespaces[text.ns].push_back(
            {{"Source", {{"Text", text.source}}},
             {"Keys", {{{"Key", text.key}, {"Path", "Source/Menu.cpp - line 1"}}}}});
    }
    for (auto& [name, children] : namespaces)
    {
        manifest["Subnamespaces"].push_back({{"Namespace", name}, {"Children", children}});
    }
    // Dumped with one tab per level of indentation.
    return manifest.dump(1, '\t');
}

// An archive with the given translations (by key); keys listed in `leaveOut` are missing.
std::string ArchiveText(const std::map<std::string, std::string>& translations,
                        const std::set<std::string>& leaveOut = {})
{
    // A FormatVersion 2 archive; a key with no given translation gets an empty Translation text,
    // which the first test shows the service treats as untranslated.
    json archive = {{"FormatVersion", 2}, {"Namespace", ""}, {"Subnamespaces", json::array()}};
    std::map<std::string, json> namespaces;
    for (const Text& text : kTexts)
    {
        // A left-out key drops the whole entry, unlike an empty translation; fr leaves out Items,
        // and the service must add it back.
        if (leaveOut.count(text.key) != 0)
        {
            continue;
        }
        const auto found = translations.find(text.key);
        namespaces[text.ns].push_back(
            {{"Source", {{"Text", text.source}}},
             {"Translation", {{"Text", found == translations.end() ? "" : found->second}}},
             {"Key", text.key}});
    }
    for (auto& [name, children] : namespaces)
    {
        archive["Subnamespaces"].push_back({{"Namespace", name}, {"Children", children}});
    }
    return archive.dump(1, '\t');
}

std::map<std::string, std::string> NativeTranslations()
{
    // The native culture's archive translates each text to itself.
    std::map<std::string, std::string> same;
    for (const Text& text : kTexts)
    {
        same[text.key] = text.source;
    }
    return same;
}

std::vector<std::pair<std::string, std::string>> SmallProject()
{
    // es has only Play translated and fr has nothing and lacks Items, so 4 + 5 = 9 entries need
    // translation, as the first test checks.
    return {
        {"Game/Game.manifest", ManifestText()},
        {"Game/en/Game.archive", ArchiveText(NativeTranslations())},
        {"Game/es/Game.archive", ArchiveText({{"Play", "Jugar"}})},
        {"Game/fr/Game.archive", ArchiveText({}, {"Items"})},
    };
}

std::string PasswordFor(int rnd)
{
    // Each test builds its body with the same rnd it gives PluginHeaders, and the wrong-password
    // case shows another password is refused.
    return std::string(kDefaultPasswordPrefix) + std::to_string(rnd);
}

std::string UploadBody(const std::vector<std::pair<std::string, std::string>>& files, int rnd)
{
    // The refusal texts below name what the service expects: a password-protected ZIP archive
    // shifted by 33.
    return Shifted(MakeZip(files, PasswordFor(rnd)), 33);
}

ServiceOptions PseudoOnly()
{
    ServiceOptions options;
    // With no Apertium modes every culture goes through pseudo-localization, so results do not
    // depend on installed packages.
    options.apertiumModes.clear();
    return options;
}

// Translations of one archive, by key.
std::map<std::string, std::string> TranslationsIn(const std::string& archiveFile)
{
    // Returned archives are files in the engine's encoding, so the bytes are decoded to text
    // before parsing.
    const Result<loc::Archive> archive =
        loc::ParseArchiveText(DecodeTextFile(std::vector<uint8_t>(archiveFile.begin(), archiveFile.end())));
    EXPECT_TRUE(archive.ok()) << archive.status().ToString();
    std::map<std::string, std::string> translations;
    // On a parse failure the expectation above fails and an empty archive is walked, leaving the
    // map empty instead of stopping the test.
    loc::ForEachEntry(archive.value_or(loc::Archive{}).root,
                      [&](const std::string&, const loc::ArchiveEntry& entry)
                      { translations[entry.key] = entry.translation.text; });
    return translations;
}

std::vector<std::string> Sorted(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

TEST(HttpServer, TranslatesTheEmptyEntriesOfEachForeignCultureAndReturnsOnlyChangedArchives)
{
    RunningService service(PseudoOnly());
    httplib::Client client = service.Client();
    const auto headers = PluginHeaders({{"Game", "en"}}, 4242);
    const json upload = PostJson(client, kUpload, headers, UploadBody(SmallProject(), 4242));
    ASSERT_EQ(upload.value("Status", 0), 1) << upload.dump();
    const json& task = upload["Content"];
    ASSERT_EQ(task["TaskidList"].size(), 1u);
    // Characters to translate: es lacks four texts, fr all five.
    int expectedChars = 0;
    for (const Text& text : kTexts)
    {
        // Characters are counted as UTF-16 code units.
        const int chars = static_cast<int>(Utf8ToUtf16(text.source).size());
        // Play lacks a translation only in fr, so it counts once; the other four lack one in both
        // es and fr, so they count twice.
        expectedChars += chars * (std::string(text.key) == "Play" ? 1 : 2);
    }
    EXPECT_EQ(task["CharCount"], expectedChars);
    // The upload reply only opens the task: no progress and no file yet.
    EXPECT_EQ(task["CompletionProgress"], 0.0);
    EXPECT_EQ(task["file_b64"], "");

    const json done = PollToCompletion(client, upload, headers);
    EXPECT_EQ(done["Content"]["TaskidList"], task["TaskidList"]);
    EXPECT_EQ(done["Content"]["CompletedCharCount"], expectedChars);
    const auto files = ReturnedFiles(done);
    // en is the native culture and does not come back; es and fr both changed.
    ASSERT_EQ(files.size(), 2u);
    ASSERT_EQ(files.count("Game/es/Game.archive"), 1u);
    ASSERT_EQ(files.count("Game/fr/Game.archive"), 1u);

    // The archives come back in the engine's form: UTF-16LE with a byte-order mark.
    EXPECT_EQ(files.at("Game/es/Game.archive").substr(0, 2), "\xFF\xFE");
    const auto es = TranslationsIn(files.at("Game/es/Game.archive"));
    const auto fr = TranslationsIn(files.at("Game/fr/Game.archive"));
    EXPECT_EQ(es.at("Play"), "Jugar");       // already translated: untouched
    EXPECT_EQ(fr.size(), std::size(kTexts)); // the entry missing from the archive was added
    for (const Text& text : kTexts)
    {
        for (const auto* translations : {&es, &fr})
        {
            const std::string& translated = translations->at(text.key);
            EXPECT_FALSE(translated.empty()) << text.key;
            // A translation may reorder protected constructs, so both lists are sorted before they
            // are compared.
            EXPECT_EQ(Sorted(ProtectedConstructs(translated)), Sorted(ProtectedConstructs(text.source)));
        }
        PseudoLocalizer pseudo;
        // fr had nothing translated, so each of its texts must equal the pseudo-localizer's output
        // through TranslateWithForms; es is left out because its Play keeps Jugar.
        EXPECT_EQ(fr.at(text.key), TranslateWithForms(pseudo, {text.source}).texts.at(0));
    }
    const std::string summary = done["Content"]["result_msg"];
    // 9 entries = 4 in es + 5 in fr, as counted above.
    EXPECT_NE(summary.find("Translated 9 entries in 2 cultures."), std::string::npos) << summary;
    EXPECT_NE(summary.find("Game/es: 4 entries translated by pseudo-localization"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Game/fr: 5 entries translated by pseudo-localization"), std::string::npos)
        << summary;
}

TEST(HttpServer, TranslatesNothingNewOnceEverythingIsTranslatedAndEverythingWithTranslateAll)
{
    RunningService service(PseudoOnly());
    httplib::Client client = service.Client();
    auto files = SmallProject();
    // es gets a translation for every key and fr is dropped, so the first upload has nothing to
    // translate.
    files[2].second = ArchiveText({{"Play", "Jugar"},
                                   {"Quit", "¿Salir?"},
                                   {"Greeting", "Hola, {PlayerName}"},
                                   {"Items", "{Count} cosas"},
                                   {"Tip", "Consejo"}});
    files.pop_back(); // no fr

    const auto headers = PluginHeaders({{"Game", "en"}}, 7);
    const json done =
        PollToCompletion(client, PostJson(client, kUpload, headers, UploadBody(files, 7)), headers);
    // Nothing changed, so no archive comes back.
    EXPECT_TRUE(ReturnedFiles(done).empty());
    EXPECT_NE(done["Content"]["result_msg"].get<std::string>().find("Game/es: nothing to translate"),
              std::string::npos);

    // TranslateAll also retranslates entries that already have a translation, so Jugar is replaced
    // by the pseudo-localized Play.
    const auto all = PluginHeaders({{"Game", "en"}}, 8, /*translateAll=*/true);
    const json redone = PollToCompletion(client, PostJson(client, kUpload, all, UploadBody(files, 8)), all);
    const auto returned = ReturnedFiles(redone);
    ASSERT_EQ(returned.count("Game/es/Game.archive"), 1u);
    EXPECT_EQ(TranslationsIn(returned.at("Game/es/Game.archive")).at("Play"), PseudoLocalize("Play"));
}

TEST(HttpServer, ServesSeveralClientsAtOnceAndLogsOneLinePerRequest)
{
    RunningService service(PseudoOnly());
    std::vector<std::thread> clients;
    std::atomic<int> completed{0};
    // Four threads, each with its own client and Rnd, upload and poll at the same time.
    for (int c = 0; c < 4; ++c)
    {
        clients.emplace_back(
            [&, c]
            {
                httplib::Client client = service.Client();
                const auto headers = PluginHeaders({{"Game", "en"}}, 100 + c);
                const json done = PollToCompletion(
                    client, PostJson(client, kUpload, headers, UploadBody(SmallProject(), 100 + c)), headers);
                // A client counts as done only if both es and fr came back.
                completed += ReturnedFiles(done).size() == 2 ? 1 : 0;
            });
    }
    for (std::thread& client : clients)
    {
        client.join();
    }
    EXPECT_EQ(completed, 4);
    const auto lines = service.LogLines();
    // At least one upload and one status request per client.
    ASSERT_GE(lines.size(), 8u);
    size_t uploads = 0;
    for (const std::string& line : lines)
    {
        // Printable keeps every line free of newlines.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        uploads += line.find("POST /api/ueparlo/upload 200") != std::string::npos ? 1 : 0;
    }
    // Exactly one upload line per client, each logged with HTTP 200.
    EXPECT_EQ(uploads, 4u);
}

TEST(HttpServer, UsesApertiumForAnInstalledPair)
{
    if (!std::filesystem::exists("/usr/share/apertium/modes/eng-spa.mode"))
    {
        GTEST_SKIP() << "Apertium eng-spa is not installed (scripts/install-deps installs it)";
    }
    // Default options include the Apertium modes, so es goes through eng-spa.
    RunningService service(ServiceOptions{});
    httplib::Client client = service.Client();
    const auto headers = PluginHeaders({{"Game", "en"}}, 99);
    const json done =
        PollToCompletion(client, PostJson(client, kUpload, headers, UploadBody(SmallProject(), 99)), headers);
    const auto es = TranslationsIn(ReturnedFiles(done).at("Game/es/Game.archive"));
    EXPECT_NE(es.at("Greeting").find("{PlayerName}"), std::string::npos);
    // The argument survives while the English greeting is gone.
    EXPECT_EQ(es.at("Greeting").find("Welcome"), std::string::npos) << es.at("Greeting");
    // The words of the plural forms are translated too; the argument and the form names stay.
    const std::string& items = es.at("Items");
    EXPECT_NE(items.find("{Count} {Count}|plural(one="), std::string::npos) << items;
    EXPECT_NE(items.find(",other="), std::string::npos) << items;
    // No English item word is left in either form.
    EXPECT_EQ(items.find("item"), std::string::npos) << items;
    EXPECT_EQ(items.find("|plural(one=E"), std::string::npos) << "a form capitalised mid-sentence: " << items;
    EXPECT_EQ(items.find("You have"), std::string::npos) << items;
    EXPECT_NE(done["Content"]["result_msg"].get<std::string>().find(
                  "Game/es: 4 entries translated by Apertium eng-spa"),
              std::string::npos)
        << done["Content"]["result_msg"];
}

// Every request the service must refuse: Status 0 with a message that says why, and the service
// goes on serving.
struct BadRequest
{
    const char* what;
    const char* path;
    // Changes the headers or the body of an otherwise valid upload.
    std::function<void(httplib::Headers&, std::string&)> spoil;
    // A piece the reply's Msg must contain, not the whole message.
    const char* message;
};

TEST(HttpServer, RefusesBadRequestsWithStatusZeroAndTheReason)
{
    const auto project = SmallProject();
    // httplib::Headers is a multimap, so the old value is erased first to leave a single value for
    // the name.
    const auto replaceHeader = [](httplib::Headers& headers, const char* name, const std::string& value)
    {
        headers.erase(name);
        headers.emplace(name, value);
    };
    const std::vector<BadRequest> cases = {
        {"no Rnd", kUpload, [](auto& h, auto&) { h.erase("Rnd"); }, "no \"Rnd\" header"},
        {"Rnd not a number", kUpload, [&](auto& h, auto&) { replaceHeader(h, "Rnd", "12a"); },
         "\"Rnd\" header is not"},
        {"no NativeLang", kUpload, [](auto& h, auto&) { h.erase("NativeLang"); }, "no \"NativeLang\" header"},
        {"NativeLang not Base64", kUpload, [&](auto& h, auto&) { replaceHeader(h, "NativeLang", "%%%"); },
         "not Base64"},
        {"NativeLang not JSON", kUpload,
         [&](auto& h, auto&) { replaceHeader(h, "NativeLang", Base64Encode(std::string_view("Game=en"))); },
         "not a JSON object"},
        {"NativeLang without the target", kUpload,
         [&](auto& h, auto&)
         { replaceHeader(h, "NativeLang", Base64Encode(std::string_view("{\"Other\": \"en\"}"))); },
         "no native culture for target Game"},
        {"a provider the service lacks", kUpload,
         [&](auto& h, auto&) { replaceHeader(h, "TranslatorType", "3"); }, "no DeepL translator"},
        {"an unknown provider", kUpload, [&](auto& h, auto&) { replaceHeader(h, "TranslatorType", "9"); },
         "0 to 4"},
        {"TranslateAll not a boolean", kUpload,
         [&](auto& h, auto&) { replaceHeader(h, "TranslateAll", "yes"); }, "true or false"},
        {"an empty body", kUpload, [](auto&, auto& b) { b.clear(); }, "The upload is empty"},
        {"a body that is no archive", kUpload, [](auto&, auto& b) { b = std::string(500, 'x'); },
         "not a ZIP archive shifted by 33"},
        {"an archive without the shift", kUpload,
         [&](auto&, auto& b) { b = Shifted(MakeZip(project, PasswordFor(5)), 0); },
         "not a ZIP archive shifted by 33"},
        {"a wrong password", kUpload, [&](auto&, auto& b) { b = Shifted(MakeZip(project, "guess5"), 33); },
         "wrong password"},
        {"a member of another kind", kUpload,
         [&](auto&, auto& b) {
             // A text file is neither a manifest nor an archive.
             b = UploadBody({{"Game/es/notes.txt", "hi"}}, 5);
         },
         "unexpected file"},
        {"a member climbing out", kUpload,
         [&](auto&, auto& b) {
             // A member path with .. that would climb out of the project is refused like any
             // unexpected member.
             b = UploadBody({{"Game/../../etc/Game.archive", "{}"}}, 5);
         },
         "unexpected file"},
        {"an empty archive", kUpload, [&](auto&, auto& b) { b = UploadBody({}, 5); },
         "no localization files"},
        {"a manifest that is not JSON", kUpload,
         [&](auto&, auto& b) {
             b = UploadBody({{"Game/Game.manifest", "{ nope"}}, 5);
         },
         "is not a valid manifest"},
        {"an archive that is not JSON", kUpload,
         [&](auto&, auto& b) {
             // Valid JSON, but an array where an archive object is expected.
             b = UploadBody({{"Game/es/Game.archive", "[1,2]"}}, 5);
         },
         "is not a valid archive"},
        {"a status body that is not JSON", kStatus, [](auto&, auto& b) { b = "task 5"; },
         "not a JSON task record"},
        {"a status body without a task", kStatus, [](auto&, auto& b) { b = "{\"charCount\": 3}"; },
         "names no task"},
        {"a status body with a bad task list", kStatus,
         [](auto&, auto& b) { b = "{\"TASKIDLIST\": [\"x\"]}"; }, "not a list of task numbers"},
        {"an unknown task", kStatus, [](auto&, auto& b) { b = "{\"taskidList\": [123]}"; },
         "Unknown task 123"},
        {"a body over the limit", kUpload, [](auto&, auto& b) { b = std::string(5000, 'x'); },
         "larger than this service"},
    };
    ServiceOptions options = PseudoOnly();
    // The 5000-byte case goes over this limit; the small project's upload must stay under it, or
    // every case would get the size refusal instead of its own.
    options.maxBody = 4096;
    RunningService service(options);
    httplib::Client client = service.Client();
    // Each case starts from a fresh valid request, so only its one spoilt part can cause the
    // refusal.
    for (const BadRequest& bad : cases)
    {
        httplib::Headers headers = PluginHeaders({{"Game", "en"}}, 5);
        std::string body = UploadBody(project, 5);
        bad.spoil(headers, body);
        const json reply = PostJson(client, bad.path, headers, body);
        EXPECT_EQ(reply.value("Status", -1), 0) << bad.what;
        EXPECT_NE(reply.value("Msg", std::string()).find(bad.message), std::string::npos)
            << bad.what << ": " << reply.value("Msg", std::string());
        // A refusal still carries a Content object.
        EXPECT_TRUE(reply.contains("Content")) << bad.what;
    }
    // Still serving, and a good upload still works.
    const auto headers = PluginHeaders({{"Game", "en"}}, 5);
    // After all the refusals, an upload of one archive and no manifest is still accepted.
    EXPECT_EQ(PostJson(client, kUpload, headers, UploadBody({{"Game/es/Game.archive", ArchiveText({})}}, 5))
                  .value("Status", 0),
              1);

    // The routes answer POST only, so a GET reaches the error handler: HTTP 404 with a JSON body
    // whose Status is 0.
    const auto other = client.Get("/api/ueparlo/upload");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    EXPECT_EQ(json::parse(other->body).value("Status", -1), 0);
}

TEST(HttpServer, ChecksTheApiKeyAndKeepsEachKeysTasksToItself)
{
    const auto keysFile =
        std::filesystem::temp_directory_path() / ("parlo-service-keys-" + std::to_string(getpid()));
    // A comment line, a blank line and surrounding spaces around key-two exercise the keys file;
    // key-one and key-two are the keys.
    std::ofstream(keysFile) << "# keys\nkey-one\n\n  key-two  \n";
    const auto parsed = ParseServiceCommandLine({"--keys", keysFile.string(), "--no-apertium"});
    // The file is gone before the service starts, so the parsed options must already hold the
    // keys.
    std::filesystem::remove(keysFile);
    ASSERT_TRUE(parsed.options) << parsed.message;
    RunningService service(*parsed.options);
    httplib::Client client = service.Client();
    const std::string body = UploadBody(SmallProject(), 11);

    const json missing = PostJson(client, kUpload, PluginHeaders({{"Game", "en"}}, 11), body);
    EXPECT_EQ(missing.value("Status", -1), 0);
    EXPECT_NE(missing.value("Msg", std::string()).find("needs an API key"), std::string::npos);
    const json wrong =
        PostJson(client, kUpload, PluginHeaders({{"Game", "en"}}, 11, false, "key-three"), body);
    EXPECT_EQ(wrong.value("Status", -1), 0);
    EXPECT_NE(wrong.value("Msg", std::string()).find("not valid"), std::string::npos);

    const auto two = PluginHeaders({{"Game", "en"}}, 11, false, "key-two");
    const json accepted = PostJson(client, kUpload, two, body);
    ASSERT_EQ(accepted.value("Status", -1), 1) << accepted.dump();
    // key-two, the second key listed, maps to UserID 2.
    EXPECT_EQ(accepted["Content"]["UserID"], 2);
    const std::string statusBody = StatusBody(accepted["Content"]);
    // A task made with key-two is unknown to a request made with key-one.
    const json foreign =
        PostJson(client, kStatus, PluginHeaders({{"Game", "en"}}, 0, false, "key-one"), statusBody);
    EXPECT_EQ(foreign.value("Status", -1), 0);
    EXPECT_NE(foreign.value("Msg", std::string()).find("Unknown task"), std::string::npos);
    // The owning key still sees its task through to the end.
    PollToCompletion(client, accepted, two);

    // No part of either key may appear in any log line.
    for (const std::string& line : service.LogLines())
    {
        EXPECT_EQ(line.find("key-"), std::string::npos) << "a key in the log: " << line;
    }
}

TEST(HttpServer, OffersAnUpdateToOlderPlugins)
{
    const auto parsed = ParseServiceCommandLine(
        {"--no-apertium", "--latest-version", "1.10", "--update-url", "https://downloads.example/parlo"});
    ASSERT_TRUE(parsed.options) << parsed.message;
    RunningService service(*parsed.options);
    httplib::Client client = service.Client();
    auto headers = PluginHeaders({}, 0);
    const json older = PostJson(client, kCheckUpdate, headers, "");
    // Status 4 offers the update: the default plugin version is older than 1.10, and the update
    // URL comes back in result_errormsg.
    EXPECT_EQ(older.value("Status", -1), 4);
    EXPECT_NE(older.value("Msg", std::string()).find("1.10"), std::string::npos);
    EXPECT_EQ(older["Content"]["result_errormsg"], "https://downloads.example/parlo");

    headers.erase("Version");
    // 1.10.0 counts as the latest version rather than older, so Status 1.
    headers.emplace("Version", "1.10.0");
    EXPECT_EQ(PostJson(client, kCheckUpdate, headers, "").value("Status", -1), 1);
    headers.erase("Version");
    // Without a Version header the check is refused with Status 0.
    EXPECT_EQ(PostJson(client, kCheckUpdate, headers, "").value("Status", -1), 0);

    RunningService plain(PseudoOnly());
    httplib::Client plainClient = plain.Client();
    // With no latest version configured, any plugin is told it is up to date.
    EXPECT_EQ(PostJson(plainClient, kCheckUpdate, PluginHeaders({}, 0), "").value("Status", -1), 1);
}

} // namespace
} // namespace parlo::service

namespace parlo::service
{
namespace
{

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file as raw bytes; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The sample project, packed and uploaded as the plugin does it, polled to the end: every culture
// but the native one comes back translated, with its earlier translations and every protected
// piece intact, in the engine's file form.
TEST(HttpServer, TranslatesThePackedSampleProject)
{
    const std::filesystem::path folder =
        std::filesystem::path(PARLO_REPO_ROOT) / "Examples/SampleGame/Content/Localization/Game";
    // en is the native culture; the others are translated.
    const std::vector<std::string> cultures = {"en", "es", "ca", "fr", "de", "ja"};
    std::vector<std::pair<std::string, std::string>> members = {
        {"Game/Game.manifest", ReadFile(folder / "Game.manifest")}};
    std::map<std::string, std::map<std::string, std::string>> before;
    for (const std::string& culture : cultures)
    {
        const std::string bytes = ReadFile(folder / culture / "Game.archive");
        ASSERT_FALSE(bytes.empty()) << culture;
        // The sample's files are exactly what the engine (and our writer) would write.
        const std::string text = DecodeTextFile(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        const Result<loc::Archive> archive = loc::ParseArchiveText(text);
        ASSERT_TRUE(archive.ok()) << culture << ": " << archive.status().ToString();
        // Parsing then writing gives back the text, and encoding gives back the file's bytes, so
        // an archive the service rewrites keeps the engine's exact form.
        EXPECT_EQ(loc::ArchiveToText(*archive), text) << culture;
        const auto encoded = loc::EncodeLocJsonFile(text);
        EXPECT_EQ(std::string(encoded.begin(), encoded.end()), bytes) << culture;
        before[culture] = TranslationsIn(bytes);
        members.emplace_back("Game/" + culture + "/Game.archive", bytes);
    }

    // Default options: Apertium for pairs that are installed, pseudo-localization for the rest.
    RunningService service(ServiceOptions{});
    httplib::Client client = service.Client();
    const int rnd = 17231;
    const auto headers = PluginHeaders({{"Game", "en"}}, rnd);
    const json upload = PostJson(client, kUpload, headers, UploadBody(members, rnd));
    ASSERT_EQ(upload.value("Status", 0), 1) << upload.dump();
    const json done = PollToCompletion(client, upload, headers);
    const auto returned = ReturnedFiles(done);
    // Every culture but en comes back.
    EXPECT_EQ(returned.size(), cultures.size() - 1);
    EXPECT_EQ(returned.count("Game/en/Game.archive"), 0u);

    const bool apertium = std::filesystem::exists("/usr/share/apertium/modes/eng-spa.mode");
    const std::string summary = done["Content"]["result_msg"];
    for (const std::string& culture : cultures)
    {
        if (culture == "en")
        {
            continue;
        }
        const std::string name = "Game/" + culture + "/Game.archive";
        ASSERT_EQ(returned.count(name), 1u) << name;
        EXPECT_EQ(returned.at(name).substr(0, 2), "\xFF\xFE");
        const auto after = TranslationsIn(returned.at(name));
        // Each returned archive holds exactly the keys of the native archive.
        ASSERT_EQ(after.size(), before.at("en").size()) << culture;
        for (const auto& [key, source] : before.at("en"))
        {
            const std::string& earlier = before.at(culture).at(key);
            // An entry that already had a translation must come back unchanged.
            if (!earlier.empty())
            {
                EXPECT_EQ(after.at(key), earlier) << culture << " " << key << " was already translated";
                continue;
            }
            EXPECT_FALSE(after.at(key).empty()) << culture << " " << key;
            EXPECT_EQ(Sorted(ProtectedConstructs(after.at(key))), Sorted(ProtectedConstructs(source)))
                << culture << " " << key << ": " << after.at(key);
        }
        EXPECT_NE(summary.find("Game/" + culture + ": "), std::string::npos) << summary;
    }
    // Apertium pairs are only checked when eng-spa is installed; ja goes through
    // pseudo-localization either way.
    if (apertium)
    {
        EXPECT_NE(summary.find("translated by Apertium eng-spa"), std::string::npos) << summary;
        EXPECT_NE(summary.find("translated by Apertium eng-cat"), std::string::npos) << summary;
    }
    EXPECT_NE(summary.find("Game/ja: "), std::string::npos);
    EXPECT_NE(summary.find("translated by pseudo-localization"), std::string::npos) << summary;
}

} // namespace
} // namespace parlo::service

namespace parlo::service
{
namespace
{

TEST(HttpServer, MakesRoomWithFetchedTasksRefusesWhenNoneIsFetchedAndForgetsTasksAfterTheirLifetime)
{
    ServiceOptions options = PseudoOnly();
    // One task slot, so the second upload only fits once the first result has been fetched.
    options.tasks.maxTasks = 1;
    // A short lifetime lets the test wait out expiry.
    options.tasks.lifetime = std::chrono::milliseconds(300);
    RunningService service(options);
    httplib::Client client = service.Client();
    const auto headers = PluginHeaders({{"Game", "en"}}, 3);
    const json first = PostJson(client, kUpload, headers, UploadBody(SmallProject(), 3));
    ASSERT_EQ(first.value("Status", 0), 1);
    // Polling to completion fetches the result, which frees the slot.
    PollToCompletion(client, first, headers);

    // The first task's result has been fetched: a new task takes its place.
    const json second = PostJson(client, kUpload, headers, UploadBody(SmallProject(), 3));
    ASSERT_EQ(second.value("Status", -1), 1) << second.dump();
    const json firstGone = PostJson(client, kStatus, headers, StatusBody(first["Content"]));
    EXPECT_EQ(firstGone.value("Status", -1), 0);
    EXPECT_NE(firstGone.value("Msg", std::string()).find("Unknown task"), std::string::npos);

    // The second one's result has not been fetched yet: it keeps its place.
    const json busy = PostJson(client, kUpload, headers, UploadBody(SmallProject(), 3));
    EXPECT_EQ(busy.value("Status", -1), 0);
    const std::string refusal = busy.value("Msg", std::string());
    // The only task's result has not been fetched, so the new upload is refused with this message.
    EXPECT_NE(refusal.find("The service is busy: it holds 1 task, as many as it may, and all are in use"),
              std::string::npos)
        << refusal;
    PollToCompletion(client, second, headers);

    // A finished task nobody asks about is forgotten after its lifetime.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const json gone = PostJson(client, kStatus, headers, StatusBody(second["Content"]));
    EXPECT_EQ(gone.value("Status", -1), 0);
    EXPECT_NE(gone.value("Msg", std::string()).find("Unknown task"), std::string::npos);
    // With the expired task forgotten, the slot is free again.
    EXPECT_EQ(PostJson(client, kUpload, headers, UploadBody(SmallProject(), 3)).value("Status", -1), 1);
}

} // namespace
} // namespace parlo::service

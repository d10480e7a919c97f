// parlo translate, run as a user runs it, on a copy of the sample project against a scripted
// translation service on 127.0.0.1 that checks what the plugin sends.

#include "EngineLayer/Core/Base64.h"
#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Testing/OneReplyPerConnectionServer.h"
#include "EngineLayer/Testing/RecordingFileSystem.h"
#include "EngineLayer/Testing/TempDir.h"
#include "LocalizationTools/Data/Archive.h"
#include "Programs/parlo/Testing/ProgramRuns.h"
#include "ZipArchive/Testing/ZipTestSupport.h"
#include "ZipArchive/Zip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace parlo::testing
{
namespace
{

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* kApiKey = "e2e-key-0001";
constexpr const char* kPasswordPrefix = "parlo.upload.v1.key";
const std::string kTranslatedDe = "{\"FormatVersion\": 2, \"Note\": \"translated by the scripted service\"}";

// Builds a ZIP in memory from name and content pairs and encodes it the way the service returns
// it. The archive bytes are copied into a vector before ZipCloseWriter, and each byte then has 67
// added modulo 256 before Base64Encode; for example 0xF0 becomes 0x33.
std::string MakeReturnedArchive(const std::vector<std::pair<std::string, std::string>>& members)
{
    ZipHandle* zip = ZipCreateArchive(nullptr, 1 << 20, ZipLocation::Memory, nullptr);
    for (const auto& [name, content] : members)
    {
        // Widens each char on its own into UTF-16, which keeps plain ASCII names intact but does
        // not convert multi-byte UTF-8 names.
        const std::u16string wide(name.begin(), name.end());
        ZipAddFromMemory(zip, wide.c_str(), content.data(), static_cast<uint32_t>(content.size()));
    }
    void* block = nullptr;
    uint32_t length = 0;
    ZipGetArchiveBytes(zip, &block, &length);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length);
    ZipCloseWriter(zip);
    for (uint8_t& b : bytes)
    {
        b = static_cast<uint8_t>(b + 67);
    }
    return Base64Encode(bytes);
}

// Archive bytes as the service sends them: every byte shifted, then Base64.
std::string EncodeReturned(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> shifted = bytes;
    for (uint8_t& b : shifted)
    {
        // uint8_t arithmetic wraps, so a byte of 200 becomes 11.
        b = static_cast<uint8_t>(b + 67);
    }
    return Base64Encode(shifted);
}

// How the scripted service answers.
enum class Script
{
    Translate,         // accepts, reports progress, returns the translated archive
    UploadFails,       // answers the upload with HTTP 500
    StatusZero,        // answers the first status query with Status 0
    KilledAfterUpload, // accepts the upload, then goes away
    StallsStatus,      // accepts the second status query and never answers it
    StatusTwo,         // answers the first status query with a Status 2 question
    StatusThree,       // answers the first status query with a Status 3 question
    GarbageJson,       // answers the first status query with text that is not JSON
    TruncatedBase64,   // returns the archive's Base64 text cut short
    NotBase64,         // returns a file_b64 that is not Base64 text
    CorruptArchive,    // returns bytes that are not a ZIP archive
    BadCrc,            // returns an archive whose member fails its checksum
    OutsidePaths,      // returns an archive whose members name places outside the localization folder
    OddMembers,        // its final status reply holds members of unexpected types beside the result
    OneBrokenTranslation, // returns a German archive with one good translation and one that drops {0}
};

// The German archive of the sample project with `change` made to it, as the engine writes it.
std::string SampleGermanArchive(const std::function<void(loc::Archive&)>& change)
{
    // Reads the archive from the repository's sample project, not from the test's copy, so the
    // result does not depend on what a run has written there. If the read fails, the EXPECT
    // records it and an empty archive is changed and encoded instead.
    const std::string path =
        (fs::path(PARLO_REPO_ROOT) / "Examples/SampleGame/Content/Localization/Game/de/Game.archive")
            .string();
    RecordingFileSystem files;
    Result<loc::Archive> read = loc::ReadArchive(files, path);
    EXPECT_TRUE(read.ok()) << read.status().ToString();
    loc::Archive archive = std::move(read).value_or(loc::Archive{});
    change(archive);
    // Encoding through ArchiveToText and EncodeLocJsonFile lets tests compare the file a run
    // writes with this string byte for byte.
    const std::vector<uint8_t> bytes = loc::EncodeLocJsonFile(loc::ArchiveToText(archive));
    return std::string(bytes.begin(), bytes.end());
}

// An entry whose source has the argument {0}, and its German translation before the run.
constexpr const char* kEnemiesNearSource = "{0} enemies nearby";
constexpr const char* kEnemiesNearBefore = "{0} Feinde in der N\xC3\xA4he";

void AddEnemiesNear(loc::Archive& archive, const std::string& translation)
{
    // FindOrAddNamespace gives the "Hud" namespace, creating it when missing. The entry is
    // appended without a search for an existing EnemiesNear key, so two calls on one archive give
    // two entries.
    loc::ArchiveEntry& entry = loc::FindOrAddNamespace(archive.root, "Hud").children.emplace_back();
    entry.key = "EnemiesNear";
    entry.source.text = kEnemiesNearSource;
    entry.translation.text = translation;
}

// What the service returns for Script::OneBrokenTranslation: "Apply" translated well, "EnemiesNear"
// translated without its argument.
std::string OneBrokenGermanArchive()
{
    return SampleGermanArchive(
        [](loc::Archive& archive)
        {
            // The result of FindArchiveEntry is dereferenced without a check, so the sample German
            // archive must contain Settings/Apply.
            loc::FindArchiveEntry(archive, "Settings", "Apply")->translation.text = "Anwenden";
            // This translation lacks the {0} that kEnemiesNearSource has, which is what the
            // argument check is expected to reject.
            AddEnemiesNear(archive, "Feinde in der N\xC3\xA4he");
        });
}

// The file_b64 the scripted service returns once the translation is complete.
std::string ReturnedFiles(Script script)
{
    // Every script without its own case gets the default archive holding kTranslatedDe under
    // Game/de/Game.archive. Member names are relative to the localization folder.
    switch (script)
    {
    case Script::TruncatedBase64:
    {
        const std::string full = MakeReturnedArchive({{"Game/de/Game.archive", kTranslatedDe}});
        // Keeps just under half of the Base64 text. For example, a text of 100 characters gives
        // 100 / 2 - 1 = 49 characters, a length that is not a multiple of four.
        return full.substr(0, full.size() / 2 - 1);
    }
    case Script::NotBase64:
        return "this is *not* Base64 text!";
    case Script::CorruptArchive:
        // Only the first four bytes are the ZIP local file header signature; the rest is plain
        // text with no archive structure after it.
        return EncodeReturned(
            zip::testing::Bytes("PK\x03\x04 these bytes only begin like a ZIP archive and end here"));
    case Script::BadCrc:
        return EncodeReturned(zip::testing::MakeRawArchive({{"Game/de/Game.archive", kTranslatedDe, true}}));
    case Script::OutsidePaths:
        // Three ways out of the localization folder: climbing up from the top, descending into
        // Game and then climbing further, and an absolute path. The OutsidePaths case expects each
        // one to be named in the output.
        return EncodeReturned(
            zip::testing::MakeRawArchive({{"../../Config/DefaultGame.ini", "[Overwritten]", false},
                                          {"Game/../../../../Source/escape.txt", "escaped", false},
                                          {"/tmp/parlo_translate_escape.txt", "escaped", false}}));
    case Script::OneBrokenTranslation:
        return MakeReturnedArchive({{"Game/de/Game.archive", OneBrokenGermanArchive()}});
    default:
        return MakeReturnedArchive({{"Game/de/Game.archive", kTranslatedDe}});
    }
}

// A cpp-httplib server on a loopback port that plays the translation service for one Script.
// Handlers run on the server's threads and record mismatches through Expect into errors_ under
// mutex_, and tests read them through Errors after the run. statusQueries_ counts status requests
// across all connections and decides which reply each query gets. stopping_ releases a stalled
// handler and the killer thread when the object is destroyed.
class ScriptedService
{
public:
    // Registers all three routes before binding. It then starts listening on thread_ and polls
    // every millisecond until the server runs, so Url and requests work as soon as construction
    // returns.
    explicit ScriptedService(Script script) : script_(script)
    {
        server_.Post("/api/ue/checkupdate",
                     [this](const httplib::Request& req, httplib::Response& res)
                     {
                         // The update check carries Rnd "0", as the status queries do; only the
                         // upload carries its own Rnd.
                         CheckHeaders(req, "0");
                         Expect(req.body.empty(), "the update check has a body");
                         Reply(res, 200, R"({"Status":1,"Msg":"up to date"})");
                     });
        server_.Post(
            "/api/ueparlo/upload",
            [this](const httplib::Request& req, httplib::Response& res)
            {
                // The upload's Rnd is taken from the request itself, both for the header check and
                // for the password CheckUpload opens the archive with.
                const std::string rnd = req.get_header_value("Rnd");
                CheckHeaders(req, rnd);
                CheckUpload(req.body, rnd);
                if (script_ == Script::UploadFails)
                {
                    Reply(res, 500, "internal error at the service");
                    return;
                }
                // The task ids 42 and 43 are what the status handler later looks for in each
                // status body.
                Reply(
                    res, 200,
                    R"({"Status":1,"Msg":"accepted","Content":{"TaskidList":[42,43],"CharCount":77,"UserID":9}})");
                if (script_ == Script::KilledAfterUpload)
                {
                    // Set while the reply is only filled in and not yet written by httplib, which
                    // is why the killer thread waits another 100 ms before stopping the server.
                    killed_ = true;
                }
            });
        server_.Post(
            "/api/ueparlo/status",
            [this](const httplib::Request& req, httplib::Response& res)
            {
                CheckHeaders(req, "0");
                // Both checks are plain substring searches: "taskidList" with a lower-case t, and
                // 43, the second task id from the upload reply.
                Expect(req.body.find("\"taskidList\"") != std::string::npos,
                       "status body without the task list");
                Expect(req.body.find("43") != std::string::npos, "status body without the task identifiers");
                // Counted before any scripted branch, so stalled and failing queries count too;
                // the first query gets 1.
                const int query = ++statusQueries_;
                if (script_ == Script::StallsStatus && query == 2)
                {
                    // Holds this server thread until the destructor sets stopping_, so the client
                    // gets no reply and has to end by its own timeout (2 seconds in the
                    // ServiceStalls case).
                    std::unique_lock<std::mutex> lock(stallMutex_);
                    stallReleased_.wait(lock, [this] { return stopping_.load(); });
                    return;
                }
                if (script_ == Script::StatusZero)
                {
                    Reply(res, 200, R"({"Status":0,"Msg":"the translation engine failed"})");
                    return;
                }
                if (script_ == Script::StatusTwo || script_ == Script::StatusThree)
                {
                    // Statuses 2 and 3 carry the same question with an account link in
                    // result_errormsg; both cases expect exit status 4 with the question printed.
                    Reply(
                        res, 200,
                        std::string(R"({"Status":)") + (script_ == Script::StatusTwo ? "2" : "3") +
                            R"(,"Msg":"Your balance is used up. Open your account page?","Content":{"result_errormsg":"http://127.0.0.1:1/account"}})");
                    return;
                }
                if (script_ == Script::GarbageJson)
                {
                    // The text ends in a fragment of the expected record, so only a reader that
                    // parses the whole text as JSON rejects it.
                    Reply(res, 200, "<html>this is not JSON {\"Status\":1");
                    return;
                }
                // Queries 1 and 2 report progress 40 and 80 (query * 40), and query 3 gets the
                // finished reply, so a complete run makes three status queries.
                if (query < 3)
                {
                    Reply(res, 200,
                          R"({"Status":1,"Content":{"CompletionProgress":)" + std::to_string(query * 40) +
                              "}}");
                    return;
                }
                // Reached only at query 3, so the odd members appear in the finished reply while
                // the first two replies are ordinary progress.
                if (script_ == Script::OddMembers)
                {
                    // Members that fit no field's type, an unknown record, and a status given twice
                    // (the later counts) around a finished task's result.
                    Reply(
                        res, 200,
                        R"({"status":0,"Status":1,"Content":{"UserID":"u-17","CompletionProgress":"100%","TaskidList":[1,null,3],"Detail":{"queue":{"position":0}},"CharCount":{"total":77},"result_msg":"Translated 77 characters.","file_b64":")" +
                            ReturnedFiles(script_) + "\"}}");
                    return;
                }
                // file_b64 is spliced into the JSON without escaping, which holds because Base64
                // text, and the NotBase64 text as well, has no quotes or backslashes.
                Reply(
                    res, 200,
                    R"({"Status":1,"Content":{"CompletionProgress":100,"result_msg":"Translated 77 characters.","file_b64":")" +
                        ReturnedFiles(script_) + "\"}}");
            });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (script_ == Script::KilledAfterUpload)
        {
            // Only KilledAfterUpload starts this thread. It polls every 5 ms until the upload
            // handler sets killed_ or the destructor sets stopping_.
            killer_ = std::thread(
                [this]
                {
                    while (!killed_ && !stopping_)
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    // Let the upload reply leave, then stop listening and drop every connection.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    server_.stop();
                });
        }
    }

    // stopping_ is set while holding stallMutex_, so a stalled handler cannot test the predicate,
    // miss the change and then wait for a notify that has already happened. The killer is joined
    // first; its loop ends on stopping_, though it still sleeps 100 ms and calls stop itself.
    // server_.stop then makes listen_after_bind return so thread_ can be joined.
    ~ScriptedService()
    {
        {
            std::lock_guard<std::mutex> lock(stallMutex_);
            stopping_ = true;
        }
        stallReleased_.notify_all();
        if (killer_.joinable())
        {
            killer_.join();
        }
        server_.stop();
        thread_.join();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Errors and Uploaded return copies taken under mutex_, because handlers write these members
    // from server threads.
    std::vector<std::string> Errors()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return errors_;
    }
    std::map<std::string, std::string> Uploaded()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return uploaded_;
    }
    // Reads the atomic without taking mutex_; tests call it only after the run has ended, when the
    // count no longer changes.
    int StatusQueries() const { return statusQueries_; }

private:
    // Collects each failed expectation instead of asserting; tests then check that Errors() is
    // empty and print every message at once.
    void Expect(bool condition, const std::string& what)
    {
        if (!condition)
        {
            std::lock_guard<std::mutex> lock(mutex_);
            errors_.push_back(what);
        }
    }

    void CheckHeaders(const httplib::Request& req, const std::string& rnd)
    {
        // Each request must carry these exact values. A missing header reads as an empty string
        // from get_header_value, so it is reported with '' as its value.
        const std::pair<const char*, std::string> expected[] = {
            {"User-Agent", "ue parlo"},
            {"Content-Type", "application/json; charset=UTF-8"},
            {"Accepts", "application/json; charset=UTF-8"},
            {"Authorization", kApiKey},
            {"TranslateAll", "false"},
            {"Version", "1.3"},
            {"Rnd", rnd},
            {"TranslatorType", "3"},
            {"ENGINE_MAJOR_VERSION", "4"},
            {"ENGINE_MINOR_VERSION", "26"},
            {"ENGINE_PATCH_VERSION", "2"},
        };
        for (const auto& [name, value] : expected)
        {
            Expect(req.get_header_value(name) == value,
                   req.path + ": header " + name + " is '" + req.get_header_value(name) + "'");
        }
        // ProjectID and ProjectFilePath are checked only for presence. NativeLang must be Base64
        // whose decoded text contains "Game": "en" with exactly that spacing, and a header that
        // does not decode fails the same check.
        Expect(req.has_header("ProjectID") && req.has_header("ProjectFilePath") &&
                   req.has_header("NativeLang"),
               req.path + ": project headers missing");
        const std::optional<std::vector<uint8_t>> nativeLang =
            Base64Decode(req.get_header_value("NativeLang"));
        Expect(nativeLang && std::string(nativeLang->begin(), nativeLang->end()).find("\"Game\": \"en\"") !=
                                 std::string::npos,
               req.path + ": NativeLang does not name Game's native culture");
    }

    void CheckUpload(const std::string& body, const std::string& rnd)
    {
        // Subtracts 33 from each byte modulo 256 before the body is read as a ZIP; for example, a
        // received 0x54 becomes 0x33.
        std::string archive = body;
        for (char& c : archive)
        {
            c = static_cast<char>(static_cast<uint8_t>(c) - 33);
        }
        // The archive must refuse a wrong password and open with kPasswordPrefix followed by the
        // Rnd header; for example, Rnd 12345 gives "parlo.upload.v1.key12345".
        Expect(zip::testing::ReadMembers(archive, "wrong password").empty(),
               "the upload opens with a wrong password");
        const std::string password = kPasswordPrefix + rnd;
        std::map<std::string, std::string> members = zip::testing::ReadMembers(archive, password.c_str());
        Expect(!members.empty(), "the upload does not open with the run's password");
        std::lock_guard<std::mutex> lock(mutex_);
        // Each upload replaces the members kept from an earlier one.
        uploaded_ = std::move(members);
    }

    static void Reply(httplib::Response& res, int status, const std::string& body)
    {
        res.status = status;
        res.set_content(body, "application/json");
    }

    Script script_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::thread killer_;
    // Written by the upload handler and read by the killer thread, so it is atomic.
    std::atomic<bool> killed_{false};
    std::atomic<bool> stopping_{false};
    // stallMutex_ and stallReleased_ only pair a stalled status handler with the destructor;
    // mutex_ guards errors_ and uploaded_.
    std::mutex stallMutex_;
    std::condition_variable stallReleased_;
    std::atomic<int> statusQueries_{0};
    std::mutex mutex_;
    std::vector<std::string> errors_;
    std::map<std::string, std::string> uploaded_;
};

// A port on 127.0.0.1 that was free a moment ago and where nothing listens.
int UnusedPort()
{
    // Binding to port 0 on the loopback address (the {} zeroes sin_port) lets the system choose a
    // free port, and getsockname reads which one it chose. Closing the socket leaves nothing
    // listening there, so a connection to that port is refused.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(sock);
    return ntohs(address.sin_port);
}

// Each test gets a fresh TempDir holding a copy of the sample project and the run's output files.
// dir_ is declared before project_, so it is constructed first and project_'s initializer can call
// dir_.Path().
class TranslateCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skips rather than fails when the copy cannot be made; subclasses check IsSkipped after
        // calling this.
        if (!CopySampleProject(project_))
        {
            GTEST_SKIP() << "the sample project is not there";
        }
        // The commandlets would rewrite the project's files; this test is about the run.
        const fs::path config = project_ / "Saved" / "Config" / Paths::PlatformConfigName();
        fs::create_directories(config);
        std::ofstream(config / "Engine.ini")
            << "[/Script/parlo.parloSetting]\nHost=http://127.0.0.1:1\nAPI_KEY=" << kApiKey
            << "\nTranslatorProvider=DeepL\nTranslateAll=False\nAuto_GatherText=False\nAuto_CompileText="
               "False\n"
               "Auto_GenerateWordCountReport=False\nAutoCheckUpdate=True\n";
    }

    // Every project file but the backup archive, the run's work files and Saved/ (settings and
    // logs), with its content.
    std::map<std::string, std::string> ProjectFiles() const
    {
        // Names are relative to the project with forward slashes, the form generic_string gives
        // below.
        static const std::set<std::string> kRunFiles = {
            "Content/Localization/parlo_bak.zip", "Content/Localization/parlo_upload.zip",
            "Content/Localization/parlo_upload_tmp.bin", "Content/Localization/parlo_tmp_processed.bin"};
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(project_))
        {
            const std::string relative = fs::relative(entry.path(), project_).generic_string();
            // rfind with position 0 tests for the prefix "Saved/", so only the top-level Saved
            // folder is left out.
            if (entry.is_regular_file() && relative.rfind("Saved/", 0) != 0 && kRunFiles.count(relative) == 0)
            {
                files[relative] = ReadFile(entry.path());
            }
        }
        return files;
    }

    RunResult Translate(const std::string& host, const std::vector<std::string>& more = {})
    {
        // The fixed arguments, with --no, come first, and extra ones such as --timeout 2 follow
        // them. The output goes to output.txt inside dir_, among the files the API key test scans.
        std::vector<std::string> args = {"translate", "--project", project_.string(), "--host", host, "--no"};
        args.insert(args.end(), more.begin(), more.end());
        return RunParlo(args, dir_.File("output.txt"));
    }

    std::string Localization(const std::string& relative) const
    {
        return ReadFile(project_ / "Content" / "Localization" / relative);
    }

    TempDir dir_;
    fs::path project_ = fs::path(dir_.Path()) / "SampleGame";
};

TEST_F(TranslateCommand, CompletesARunAgainstTheService)
{
    const std::map<std::string, std::string> before = ProjectFiles();
    ScriptedService service(Script::Translate);

    const RunResult result = Translate(service.Url());

    EXPECT_EQ(result.ExitStatus, 0) << result.Output;
    EXPECT_TRUE(service.Errors().empty()) << ::testing::PrintToString(service.Errors());
    EXPECT_THAT(result.Output, HasSubstr("Translated 77 characters."));
    // Two progress replies (40 and 80) and then the finished one.
    EXPECT_EQ(service.StatusQueries(), 3);

    // The upload carried the manifest and every culture's archive as they were.
    const std::map<std::string, std::string> uploaded = service.Uploaded();
    ASSERT_TRUE(uploaded.count("Game/Game.manifest"));
    EXPECT_EQ(uploaded.at("Game/Game.manifest"), before.at("Content/Localization/Game/Game.manifest"));
    ASSERT_TRUE(uploaded.count("Game/de/Game.archive"));
    EXPECT_EQ(uploaded.at("Game/de/Game.archive"), before.at("Content/Localization/Game/de/Game.archive"));

    // The archives hold the translations now; the backup holds the old ones.
    EXPECT_EQ(Localization("Game/de/Game.archive"), kTranslatedDe);
    const std::map<std::string, std::string> backup =
        zip::testing::ReadMembers(Localization("parlo_bak.zip"), nullptr);
    ASSERT_TRUE(backup.count("Game/de/Game.archive"));
    EXPECT_EQ(backup.at("Game/de/Game.archive"), before.at("Content/Localization/Game/de/Game.archive"));
    // The backup and the upload hold the same members with the same contents.
    EXPECT_EQ(backup, uploaded);

    // --host was for this run only.
    EXPECT_THAT(ReadFile(project_ / "Saved" / "Config" / Paths::PlatformConfigName() / "Engine.ini"),
                HasSubstr("Host=http://127.0.0.1:1\n"));
    EXPECT_TRUE(fs::exists(project_ / "Saved" / "Logs" / "parlo.log"));
}

TEST_F(TranslateCommand, AFinishedTaskIsAppliedThoughItsReplyHoldsOddMembers)
{
    ScriptedService service(Script::OddMembers);

    const RunResult result = Translate(service.Url());

    EXPECT_EQ(result.ExitStatus, 0) << result.Output;
    EXPECT_TRUE(service.Errors().empty()) << ::testing::PrintToString(service.Errors());
    EXPECT_THAT(result.Output, HasSubstr("Translated 77 characters."));
    EXPECT_EQ(service.StatusQueries(), 3);
    EXPECT_EQ(Localization("Game/de/Game.archive"), kTranslatedDe);
    // Each odd member is named once, by its path; the unknown record is no fault.
    for (const char* path :
         {"Content.UserID", "Content.CompletionProgress", "Content.TaskidList", "Content.CharCount"})
    {
        const std::string named = std::string("JSON member \"") + path + "\"";
        // Searching again from at + 1 shows that the name appears only once; for example,
        // Content.UserID printed twice would give a second match.
        const size_t at = result.Output.find(named);
        EXPECT_NE(at, std::string::npos) << path << "\n" << result.Output;
        EXPECT_EQ(result.Output.find(named, at + 1), std::string::npos) << path << "\n" << result.Output;
    }
    EXPECT_THAT(result.Output, ::testing::Not(HasSubstr("Detail")));
}

TEST_F(TranslateCommand, TheUploadReachesTheServiceOnceWhenAKeptConnectionIsDropped)
{
    // Answers the first request of each connection and drops the connection at the next one, as a
    // service whose keep-alive runs out just as a request arrives.
    const std::string returned = MakeReturnedArchive({{"Game/de/Game.archive", kTranslatedDe}});
    // A OneReplyPerConnectionServer replaces ScriptedService here. The lambda answers by path
    // only, and every path other than the two named ones gets the finished status reply.
    OneReplyPerConnectionServer service(
        [&returned](const std::string& path, const std::string&) -> std::string
        {
            if (path == "/api/ue/checkupdate")
            {
                return R"({"Status":1,"Msg":"up to date"})";
            }
            if (path == "/api/ueparlo/upload")
            {
                return R"({"Status":1,"Msg":"accepted","Content":{"TaskidList":[42,43]}})";
            }
            return R"({"Status":1,"Content":{"CompletionProgress":100,"result_msg":"Translated once.","file_b64":")" +
                   returned + "\"}}";
        });

    const RunResult result = Translate(service.Url());

    EXPECT_EQ(result.ExitStatus, 0) << result.Output;
    EXPECT_THAT(result.Output, HasSubstr("Translated once."));
    EXPECT_EQ(Localization("Game/de/Game.archive"), kTranslatedDe);
    // Received counts the requests that reached the server, dropped ones included, as the status
    // count of 2 with one drop shows.
    EXPECT_EQ(service.Received("/api/ue/checkupdate"), 1);
    EXPECT_EQ(service.Received("/api/ueparlo/upload"), 1); // one task, charged once
    // The status query went on the update check's kept connection, was dropped there and sent again:
    // the server did provoke the re-send that the upload was spared.
    EXPECT_EQ(service.Dropped(), 1);
    EXPECT_EQ(service.Received("/api/ueparlo/status"), 2);
}

// The project's German archive has a translation for "EnemiesNear"; the service returns a good
// translation of "Apply" and one of "EnemiesNear" that drops its argument {0}.
class TranslateWithCheck : public TranslateCommand
{
protected:
    // Returns early when the base SetUp skipped, since the project copy is then missing. Otherwise
    // it overwrites the copy's German archive with the sample one plus EnemiesNear translated as
    // kEnemiesNearBefore.
    void SetUp() override
    {
        TranslateCommand::SetUp();
        if (IsSkipped())
        {
            return;
        }
        std::ofstream(project_ / "Content/Localization/Game/de/Game.archive",
                      std::ios::binary | std::ios::trunc)
            << SampleGermanArchive([](loc::Archive& archive)
                                   { AddEnemiesNear(archive, kEnemiesNearBefore); });
    }

    // Reads the translation back through loc::ReadArchive, so the check compares entry text rather
    // than file bytes. "(no archive)" and "(no entry)" put the reason into the failing EXPECT_EQ's
    // message.
    std::string GermanTranslation(const std::string& ns, const std::string& key) const
    {
        RecordingFileSystem files;
        const Result<loc::Archive> archive =
            loc::ReadArchive(files, (project_ / "Content/Localization/Game/de/Game.archive").string());
        EXPECT_TRUE(archive.ok()) << archive.status().ToString();
        if (!archive)
        {
            return "(no archive)";
        }
        const loc::ArchiveEntry* entry = loc::FindArchiveEntry(*archive, ns, key);
        return entry != nullptr ? entry->translation.text : "(no entry)";
    }
};

TEST_F(TranslateWithCheck, ATranslationThatDropsAnArgumentIsNotAppliedAndNamed)
{
    ScriptedService service(Script::OneBrokenTranslation);

    const RunResult result = Translate(service.Url());

    // 7 is the status of a run that completes with translations left unapplied; OutsidePaths ends
    // with 7 as well.
    EXPECT_EQ(result.ExitStatus, 7) << result.Output;
    EXPECT_TRUE(service.Errors().empty()) << ::testing::PrintToString(service.Errors());
    EXPECT_EQ(GermanTranslation("Settings", "Apply"), "Anwenden");
    // The broken EnemiesNear translation is rejected, so the value written in SetUp stays, while
    // the good Apply translation from the service is applied.
    EXPECT_EQ(GermanTranslation("Hud", "EnemiesNear"), kEnemiesNearBefore);
    // Every other entry is as the service returned it, and the file is in the engine's form.
    EXPECT_EQ(Localization("Game/de/Game.archive"),
              SampleGermanArchive(
                  [](loc::Archive& archive)
                  {
                      loc::FindArchiveEntry(archive, "Settings", "Apply")->translation.text = "Anwenden";
                      AddEnemiesNear(archive, kEnemiesNearBefore);
                  }));
    EXPECT_THAT(result.Output,
                HasSubstr("Translation not applied: namespace \"Hud\", key \"EnemiesNear\", "
                          "culture de (target Game): the argument {0} is missing; the previous "
                          "translation is kept"));
    EXPECT_THAT(result.Output,
                HasSubstr("1 translation was not applied because it does not fit its source text"));
    EXPECT_THAT(result.Output, HasSubstr("completed, but 1 translation was not applied"));
    EXPECT_THAT(result.Output, HasSubstr("(exit status 7)"));
}

TEST_F(TranslateWithCheck, WithCheckTranslationsOffBothAreApplied)
{
    // Appended below the only section the fixture wrote, so CheckTranslations belongs to
    // [/Script/parlo.parloSetting].
    std::ofstream(project_ / "Saved" / "Config" / Paths::PlatformConfigName() / "Engine.ini", std::ios::app)
        << "CheckTranslations=False\n";
    ScriptedService service(Script::OneBrokenTranslation);

    const RunResult result = Translate(service.Url());

    EXPECT_EQ(result.ExitStatus, 0) << result.Output;
    EXPECT_EQ(GermanTranslation("Settings", "Apply"), "Anwenden");
    EXPECT_EQ(GermanTranslation("Hud", "EnemiesNear"), "Feinde in der N\xC3\xA4he");
    // With the check off, the written file equals the returned archive byte for byte.
    EXPECT_EQ(Localization("Game/de/Game.archive"), OneBrokenGermanArchive());
    EXPECT_THAT(result.Output, ::testing::Not(HasSubstr("Translation not applied")));
}

TEST_F(TranslateCommand, MenusListsTheEntriesTheButtonAndTheCommand)
{
    const RunResult result = RunParlo({"menus", "--project", project_.string()}, dir_.File("menus.txt"));
    EXPECT_EQ(result.ExitStatus, 0) << result.Output;
    EXPECT_THAT(result.Output, HasSubstr("menu entry: LevelEditor.MainMenu.Window > WindowLayout"));
    EXPECT_THAT(result.Output, HasSubstr("toolbar button: LevelEditor.LevelEditorToolBar > Settings"));
    EXPECT_THAT(result.Output, HasSubstr("label    Localization"));
    EXPECT_THAT(result.Output, HasSubstr("tooltip  Execute translation action"));
    // The icon is the plugin's, in the build folder's share/parlo beside bin/parlo.
    const fs::path icon =
        fs::canonical(PARLO_BINARY_DIR) / "share" / "parlo" / "Resources" / "ButtonIcon_40x.png";
    EXPECT_THAT(result.Output, HasSubstr(": " + icon.string() + " (40 x 40)\n"));
    // The icon in the build folder must have the same bytes as the one in the repository's
    // Resources.
    EXPECT_EQ(ReadFile(icon), ReadFile(fs::path(PARLO_REPO_ROOT) / "Resources" / "ButtonIcon_40x.png"));
    EXPECT_THAT(result.Output, ::testing::Not(HasSubstr("file missing")));
}

TEST_F(TranslateCommand, WrongUsageChangesNothing)
{
    const std::map<std::string, std::string> before = ProjectFiles();
    // Each call is wrong in one way: an unknown option, --host without a value, a non-http host,
    // --yes together with --no, a timeout that is zero, negative, not a number or missing, a
    // missing project, and an option menus does not take.
    const std::vector<std::vector<std::string>> calls = {
        {"translate", "--project", project_.string(), "--frobnicate"},
        {"translate", "--project", project_.string(), "--host"},
        {"translate", "--project", project_.string(), "--host", "ftp://example.com"},
        {"translate", "--project", project_.string(), "--yes", "--no"},
        {"translate", "--project", project_.string(), "--timeout", "0"},
        {"translate", "--project", project_.string(), "--timeout", "-5"},
        {"translate", "--project", project_.string(), "--timeout", "soon"},
        {"translate", "--project", project_.string(), "--timeout"},
        {"translate", "--project", (project_ / "missing").string()},
        {"menus", "--project", project_.string(), "--engine", "/x"},
    };
    for (const std::vector<std::string>& args : calls)
    {
        const RunResult result = RunParlo(args, dir_.File("usage.txt"));
        // Each wrong call must end with exit status 2, and the comparison after the loop shows
        // that none of them changed a project file.
        EXPECT_EQ(result.ExitStatus, 2) << ::testing::PrintToString(args) << result.Output;
    }
    EXPECT_EQ(ProjectFiles(), before);
    const RunResult help = RunParlo({"translate", "--help"}, dir_.File("help.txt"));
    EXPECT_EQ(help.ExitStatus, 0);
    EXPECT_THAT(help.Output, HasSubstr("Exit status:"));
}

TEST_F(TranslateCommand, TheApiKeyAppearsOnlyInTheUserConfig)
{
    // A key distinct enough that any occurrence in a file can only come from this run.
    const std::string key = "pk-Distinctive-9f2c71d0e4b3a8";
    const fs::path config = project_ / "Saved" / "Config" / Paths::PlatformConfigName() / "Engine.ini";
    {
        std::string settings = ReadFile(config);
        // Replaces the first occurrence of kApiKey in the fixture's Engine.ini, which is on the
        // API_KEY line.
        settings.replace(settings.find(kApiKey), std::string(kApiKey).size(), key);
        // The stand-in service translates with its own backends, chosen by Auto.
        settings.replace(settings.find("DeepL"), 5, "Auto");
        std::ofstream(config, std::ios::binary | std::ios::trunc) << settings;
    }
    const std::string keys = dir_.File("keys.txt");
    std::ofstream(keys) << key << "\n";
    const RunResult result = [&]
    {
        // The service lives only inside the lambda, so it is destroyed before the files are
        // scanned.
        ServiceProcess service({"--keys", keys, "--no-apertium"}, dir_.File("service-log.txt"));
        EXPECT_FALSE(service.Url().empty()) << service.Log();
        return Translate(service.Url());
    }();

    ASSERT_EQ(result.ExitStatus, 0) << result.Output;
    // The run really translated: the service accepted the key and the archives changed.
    EXPECT_NE(ProjectFiles().at("Content/Localization/Game/de/Game.archive"),
              ReadFile(fs::path(PARLO_REPO_ROOT) /
                       "Examples/SampleGame/Content/Localization/Game/de/Game.archive"));

    // Every file the run, the service and the test's outputs left, but the user config and the
    // keys file the service was given, is free of the key.
    int scanned = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_.Path()))
    {
        // Skips the only two files that must hold the key: the user config and the keys file the
        // service reads.
        if (!entry.is_regular_file() || entry.path() == config || entry.path() == fs::path(keys))
        {
            continue;
        }
        ++scanned;
        EXPECT_EQ(ReadFile(entry.path()).find(key), std::string::npos) << entry.path();
    }
    // More than ten scanned files shows that the walk covered the project copy and the outputs,
    // not a nearly empty folder.
    EXPECT_GT(scanned, 10);
    EXPECT_TRUE(fs::exists(project_ / "Saved" / "Logs" / "parlo.log"));
    EXPECT_EQ(result.Output.find(key), std::string::npos);
}

// One expected way a run ends: Name labels the test, ExitStatus and Message are what the run must
// end with, and MoreArgs follow the fixed Translate arguments.
struct FailureCase
{
    const char* Name;
    std::optional<Script> Service; // none: nothing listens
    int ExitStatus;
    const char* Message;
    std::vector<std::string> MoreArgs = {};
};

// Lets gtest print a case by its Name instead of by its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.Name;
}

class TranslateFailure : public TranslateCommand, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(TranslateFailure, EndsWithItsMessageAndLeavesTheProjectAsItWas)
{
    const FailureCase& c = GetParam();
    const std::map<std::string, std::string> before = ProjectFiles();
    std::string url;
    std::unique_ptr<ScriptedService> service;
    if (c.Service)
    {
        service = std::make_unique<ScriptedService>(*c.Service);
        url = service->Url();
    }
    else
    {
        // With no Service, the run targets a port from UnusedPort, so its first request, the
        // update check, is refused.
        url = "http://127.0.0.1:" + std::to_string(UnusedPort());
    }

    const RunResult result = Translate(url, c.MoreArgs);

    // The run ended on its own (the program exited rather than being killed), with its message.
    EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.Output;
    EXPECT_THAT(result.Output, HasSubstr(c.Message));
    if (service)
    {
        EXPECT_TRUE(service->Errors().empty()) << ::testing::PrintToString(service->Errors());
    }
    // Every failure, including returned archives that are rejected, must leave each project file
    // exactly as it was before the run.
    EXPECT_EQ(ProjectFiles(), before);
}

// The exit statuses the cases expect are 5 when the service cannot be reached or stops answering,
// 4 when it answers with an error or returns data that cannot be used, and 7 when returned members
// are rejected by name. Each case's Name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Ends, TranslateFailure,
    ::testing::Values(
        FailureCase{"ConnectionRefused", std::nullopt, 5, "CheckUpdate error! StatusCode:0. Message:"},
        FailureCase{"UploadAnswered500", Script::UploadFails, 4,
                    "Upload error! StatusCode:500. Message:internal error at the service"},
        FailureCase{"StatusZero", Script::StatusZero, 4, "Translation error:the translation engine failed"},
        FailureCase{"ServiceKilled", Script::KilledAfterUpload, 5,
                    "Translation error StatusCode:0. Message:"},
        FailureCase{
            "ServiceStalls",
            Script::StallsStatus,
            5,
            "Translation error StatusCode:0. Message:Timed out: nothing was sent or received for 2 seconds",
            {"--timeout", "2"}},
        FailureCase{"StatusTwo", Script::StatusTwo, 4, "Your balance is used up. Open your account page?"},
        FailureCase{"StatusThree", Script::StatusThree, 4,
                    "Your balance is used up. Open your account page?"},
        FailureCase{"GarbageJson", Script::GarbageJson, 4, "JSON record not read: the text is not JSON"},
        FailureCase{"TruncatedBase64", Script::TruncatedBase64, 4,
                    "The returned archive could not be opened"},
        FailureCase{"NotBase64", Script::NotBase64, 4, "are not valid Base64 text"},
        FailureCase{"CorruptArchive", Script::CorruptArchive, 4, "could not be applied"},
        FailureCase{"BadCrc", Script::BadCrc, 4,
                    "The returned archive is damaged: Game/de/Game.archive: "},
        FailureCase{"OutsidePaths", Script::OutsidePaths, 7,
                    "../../Config/DefaultGame.ini (its name points outside the localization folder)\n"
                    "Game/../../../../Source/escape.txt (its name points outside the localization folder)\n"
                    "/tmp/parlo_translate_escape.txt (its name points outside the localization folder)"}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return std::string(test.param.Name); });

} // namespace
} // namespace parlo::testing

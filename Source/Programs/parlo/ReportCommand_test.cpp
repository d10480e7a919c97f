// parlo report, run as a user runs it: the built program on a temporary project that holds the
// reports of two runs.

#include "Programs/parlo/Testing/ProgramRuns.h"
#include "Programs/parlo/Testing/ReportTestSupport.h"

#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace parlo::testing
{
namespace
{

namespace fs = std::filesystem;

// Stems of the two reports below the project. The part after the dash is the run number that later
// tests pass as RUN.
constexpr const char* kOlder = "Saved/parlo/Reports/20261213T101500Z-48213";
constexpr const char* kNewer = "Saved/parlo/Reports/20261214T090000Z-1077";

// The newer run: one changed entry whose text holds terminal controls, one new entry, nothing else.
nlohmann::json NewerReport()
{
    // The newer run's report, parsed so that SetUp can write it indented.
    return nlohmann::json::parse(R"({
      "FormatVersion": 1, "Run": 1077, "Started": "2026-12-14T09:00:00Z", "Ended": "2026-12-14T09:01:05Z",
      "Project": "/home/dev/SampleGame", "Host": "http://127.0.0.1:8080", "Provider": "Auto",
      "TranslateAll": true, "Outcome": "completed", "ExitStatus": 0, "SomethingNewer": {"Ignored": true},
      "Steps": [{"Name": "Pack", "Target": "", "Seconds": 0.25, "Succeeded": true}],
      "Sent": [{"Target": "Game", "Culture": "es", "Entries": 2, "Words": 3, "Characters": 17}],
      "Cultures": [{"Target": "Game", "Culture": "es", "New": 1, "Changed": 1, "Unchanged": 0, "Kept": 0,
                    "Rejected": 0, "FilesNotWritten": 0}],
      "Entries": [
        {"Target": "Game", "Culture": "es", "Namespace": "", "Key": "Title", "Source": "Inventory",
         "Before": "Inventario", "After": "In\u001b[31mvent\"ario\"\n\u0085", "Status": "changed", "Reason": "",
         "MayOverflow": true},
        {"Target": "Game", "Culture": "es", "Namespace": "Menu", "Key": "Use", "Source": "Use", "Before": "",
         "After": "Usar", "Status": "new", "Reason": "", "MayOverflow": false}
      ]
    })");
}

// Every file below the project with its size and modification time.
std::map<std::string, std::string> Listing(const std::string& root)
{
    // Maps each path, relative to root, to its size (or 'folder') and its last write time.
    // Comparing two listings therefore catches any file added, removed, resized or rewritten.
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        // file_size is asked only of files, since std::filesystem reports an error for it on a
        // directory.
        std::string state = entry.is_directory() ? "folder" : std::to_string(entry.file_size()) + " bytes";
        // The count is in the file clock's own ticks; listings are only compared for equality, so
        // the unit does not matter.
        state += ", written " + std::to_string(entry.last_write_time().time_since_epoch().count());
        files[fs::relative(entry.path(), root).string()] = state;
    }
    return files;
}

// Each test gets a fresh temporary project holding two run reports, a page for the newer run only,
// and two files in the reports folder that are not run reports.
class ReportCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The older run, 48213, whose contents the second test checks line by line.
        project.Write(std::string(kOlder) + ".json", SmallRunReport().dump(2));
        project.Write(std::string(kNewer) + ".json", NewerReport().dump(2));
        // Only run 1077 has a page, so the page of run 48213 must be made from its JSON, and its
        // text output names no page.
        project.Write(std::string(kNewer) + ".html", "<!DOCTYPE html><title>the page of run 1077</title>\n");
        // Files in the folder that are not reports are passed over.
        project.Write("Saved/parlo/Reports/notes.txt", "not a report");
        // A .json without a run number in its name; the default tests still show run 1077, so this
        // file is not taken as a report.
        project.Write("Saved/parlo/Reports/99999999T999999Z.json", "{}");
    }

    // Prepends the subcommand and, unless withProject is false, appends --project. The program
    // always runs in `work`, a folder outside the project.
    ProgramResult Report(std::vector<std::string> args, bool withProject = true)
    {
        args.insert(args.begin(), "report");
        if (withProject)
        {
            args.push_back("--project");
            args.push_back(project.Path());
        }
        return RunProgram(ParloProgram(), args, work.Path());
    }

    TempProject project;
    TempDir work;
};

// With no RUN the newest run is shown. Its whole text output is pinned here, so any change to
// spacing, column widths or labels must be made here too.
TEST_F(ReportCommand, TextIsTheNewestRunsSummaryWithItsChangedEntriesOneALine)
{
    // No arguments but --project, which Report adds, so the report chosen is the newest; the
    // page-less '99999999T999999Z.json' is not taken as the newest.
    const ProgramResult result = Report({});
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(result.Stderr, "");
    // Expected paths are built from the temporary project, so the report and page lines show full
    // paths, not paths relative to the project.
    const std::string reportFolder = project.File("Saved/parlo/Reports/");
    EXPECT_EQ(result.Stdout,
              "Run 1077: completed (exit status 0)\n"
              "  project       /home/dev/SampleGame\n"
              "  started       2026-12-14T09:00:00Z\n"
              "  ended         2026-12-14T09:01:05Z (65 s)\n"
              "  service       http://127.0.0.1:8080\n"
              "  provider      Auto\n"
              "  translate all yes\n"
              "  report        " +
                  reportFolder + "20261214T090000Z-1077.json\n" + "  page          " + reportFolder +
                  "20261214T090000Z-1077.html\n" +
                  "\n"
                  "Steps\n"
                  "  Pack  0.25 s ok\n"
                  "\n"
                  "Cultures\n"
                  "          sent: entries words characters new changed unchanged kept rejected not written\n"
                  "  Game/es             2     3         17   1       1         0    0        0           0\n"
                  "\n"
                  "Changed and rejected entries\n"
                  "  changed Game/es Title \"Inventory\": \"Inventario\" -> "
                  "\"In\\x1B[31mvent\\\"ario\\\"\\n\\u0085\" [may overflow]\n"
                  "  and 1 new entry (--format html shows every entry)\n");
}

// Checked by substrings rather than one whole output, so these lines may move within the output
// without breaking the test.
TEST_F(ReportCommand, TextShowsStepsCountsFilesAndRejectedEntriesWithTheirReasons)
{
    const ProgramResult result = Report({"48213"});
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    for (const char* expected : {
             "Run 48213: completed (exit status 8)\n",
             "  ended         2026-12-13T10:15:42Z (42 s)\n",
             "  translate all no\n",
             "  GatherText  Game 1.25 s ok\n",
             "  CompileText Game 0.50 s FAILED\n",
             "  Game/de             3     5       1552   1       1        40    6        1           0\n",
             "  Game/fr             2     4         30   2       0        41    0        0           1\n",
             "Files not written\n  Game/fr/Game.archive: the file is read-only\n",
             "  changed  Game/de Menu:Quit \"Quit\": \"Beenden\" -> \"Spiel beenden\"\n",
             "  rejected Game/de Hud:Score \"Score: {Score}\": \"\" -> \"Punkte: {Punkte}\" not applied: the "
             "translation drops the format argument {Score}\n",
             "  and 3 new entries (--format html shows every entry)\n",
         })
    {
        // Each expected piece is looked for on its own; a failure prints the piece and the whole
        // output.
        EXPECT_NE(result.Stdout.find(expected), std::string::npos) << expected << "\nnot in\n"
                                                                   << result.Stdout;
    }
    // No page was written for this run: none is named.
    EXPECT_EQ(result.Stdout.find("  page "), std::string::npos) << result.Stdout;
}

// In JSON format the stored report is printed byte for byte. Each way of naming the run must
// therefore give exactly the file's content.
TEST_F(ReportCommand, RunIsARunNumberAFileNameOrAPath)
{
    const std::string older = project.Read(std::string(kOlder) + ".json");
    const std::string newer = project.Read(std::string(kNewer) + ".json");
    // `expected` refers to `older` or `newer`, both of which outlive the loop.
    struct Case
    {
        std::vector<std::string> args;
        bool withProject;
        const std::string& expected;
    };
    // The .html name selects the same report as its stem. The full path is given without
    // --project, so the run is found by path alone.
    const Case cases[] = {
        {{"--format", "json"}, true, newer},
        {{"--format=json", "48213"}, true, older},
        {{"1077", "--format", "json"}, true, newer},
        {{"20261213T101500Z-48213", "--format", "json"}, true, older},
        {{"20261213T101500Z-48213.json", "--format", "json"}, true, older},
        {{"20261213T101500Z-48213.html", "--format", "json"}, true, older},
        {{project.File(std::string(kOlder) + ".json"), "--format", "json"}, false, older},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ProgramResult result = Report(c.args, c.withProject);
        EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
        EXPECT_EQ(result.Stdout, c.expected);
    }

    // Run numbers are drawn at random: of two runs with one number, the newer is shown, and said so.
    project.Write("Saved/parlo/Reports/20261201T000000Z-1077.json", SmallRunReport().dump());
    // The report with the later stem is printed, and stderr says that another report shares the
    // run number.
    const ProgramResult twice = Report({"1077", "--format", "json"});
    EXPECT_EQ(twice.ExitStatus, 0) << twice.Stderr;
    EXPECT_EQ(twice.Stdout, newer);
    EXPECT_EQ(twice.Stderr,
              "parlo report: 2 reports are of run 1077; this is the newest, 20261214T090000Z-1077\n");
}

// An existing page is printed as it is. A run without one gets a page made from its JSON, and
// stderr says so.
TEST_F(ReportCommand, HtmlIsTheRunsPageOrOneMadeFromItsJson)
{
    const ProgramResult written = Report({"--format", "html"});
    ASSERT_EQ(written.ExitStatus, 0) << written.Stderr;
    EXPECT_EQ(written.Stdout, project.Read(std::string(kNewer) + ".html"));

    const ProgramResult made = Report({"48213", "--format", "html"});
    ASSERT_EQ(made.ExitStatus, 0) << made.Stderr;
    // rfind with position 0 tests only whether the output starts with the doctype.
    EXPECT_EQ(made.Stdout.rfind("<!DOCTYPE html>", 0), 0u);
    // The page made from run 48213's report holds its JSON in compact form, hence no space after
    // the colon.
    EXPECT_NE(made.Stdout.find("\"Run\":48213"), std::string::npos);
    EXPECT_NE(made.Stderr.find(
                  "Reports/20261213T101500Z-48213.json (20261213T101500Z-48213.html); printing the page "
                  "made from it"),
              std::string::npos)
        << made.Stderr;
}

// Each case must exit with its status, say the message on stderr and print nothing on stdout: 1
// when a report is missing or damaged, 2 for wrong usage.
TEST_F(ReportCommand, MistakesAndMissingReportsGetAClearMessageAndTheirStatus)
{
    TempProject empty;
    // Runs 5 and 6 have the latest stems of all. So the message for run 4242 names run 6 as the
    // newest, even though run 6 has only a page.
    project.Write("Saved/parlo/Reports/20261215T000000Z-5.json", "{ not json");
    project.Write("Saved/parlo/Reports/20261215T000001Z-6.html", "<html></html>");
    struct Case
    {
        std::vector<std::string> args;
        int exitStatus;
        std::string message;
    };
    const Case cases[] = {
        {{"--project", empty.Path()}, 1, "no run report in " + empty.Path() + "Saved/parlo/Reports yet"},
        {{"--project", project.Path(), "4242"},
         1,
         "no report for run '4242' in " + project.Path() +
             "Saved/parlo/Reports (the newest is 20261215T000001Z-6)"},
        {{"--project", project.Path(), "20261213T101500Z-1"}, 1, "no report for run '20261213T101500Z-1'"},
        {{work.File("20261213T101500Z-48213.json")},
         1,
         "no report file at " + work.File("20261213T101500Z-48213.json")},
        {{project.File("Saved/parlo/Reports/notes.txt")}, 1, "(a path names a report's .json or .html file)"},
        {{"--project", project.Path(), "5"},
         1,
         "20261215T000000Z-5.json is not a run report (not a JSON object)"},
        {{"--project", project.Path(), "6"},
         1,
         "the report 20261215T000001Z-6 has no JSON file (" + project.Path() +
             "Saved/parlo/Reports/20261215T000001Z-6.json); --format html prints its page"},
        {{"--project", project.Path(), "--format", "pdf"}, 2, "--format is text, json or html, not 'pdf'"},
        {{"--project", project.Path(), "--format"}, 2, "--format needs a value"},
        {{"--project", project.Path(), "--latest"}, 2, "unknown option '--latest'"},
        {{"--project", project.Path(), "1077", "48213"}, 2, "one report at a time: '1077' and '48213'"},
        {{"--project", work.Path()}, 2, "no .uproject"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Report() is not used here because each case gives --project itself, or gives a path
        // instead.
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "report");
        const ProgramResult result = RunProgram(ParloProgram(), args, work.Path());
        EXPECT_EQ(result.ExitStatus, c.exitStatus) << result.Stderr;
        EXPECT_NE(result.Stderr.find(c.message), std::string::npos) << result.Stderr;
        EXPECT_EQ(result.Stdout, "");
    }
    // The page of a run whose JSON is missing is still there.
    const ProgramResult page = Report({"6", "--format", "html"});
    EXPECT_EQ(page.ExitStatus, 0) << page.Stderr;
    EXPECT_EQ(page.Stdout, "<html></html>");
}

// Every call, including the failing ones and --help, must leave the project's files as they were
// and make no log folder.
TEST_F(ReportCommand, ItWritesNothingIntoTheProject)
{
    const std::map<std::string, std::string> before = Listing(project.Path());
    const std::vector<std::vector<std::string>> calls = {{},
                                                         {"48213"},
                                                         {"--format", "json"},
                                                         {"--format", "html"},
                                                         {"48213", "--format", "html"},
                                                         {"4242"},
                                                         {"--format", "pdf"},
                                                         {"--help"}};
    for (const std::vector<std::string>& args : calls)
    {
        // The results are ignored; only their effect on the project's files is checked below.
        Report(args);
    }
    EXPECT_EQ(Listing(project.Path()), before);
    EXPECT_FALSE(fs::exists(project.File("Saved/Logs")));
}

} // namespace
} // namespace parlo::testing

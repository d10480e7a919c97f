// parlo report: prints a run report that parlo translate left in the project's Saved/parlo/Reports/
// folder (the newest, or the one named), as a summary for the terminal, as the report's JSON, or as
// its page. It only reads.

#include "EngineLayer/Core/Files.h"
#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Core/Utf8Path.h"
#include "EngineLayer/Json/JsonValue.h"
#include "Programs/parlo/CommandEngine.h"
#include "Programs/parlo/Commands.h"
#include "Programs/parlo/HostOptions.h"
#include "parloRunReportHtml.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace parlo::cli
{
namespace
{

namespace fs = std::filesystem;

// The usage text given to CommandLine as its opening; kClosing is given as its closing.
constexpr const char* kOpening =
    "usage: parlo report [--project P] [RUN] [--format text|json|html]\n"
    "\n"
    "Prints the report of a translation run. Every run of parlo translate leaves one in the project's\n"
    "Saved/parlo/Reports/ folder, as <UTC time>-<run number>.json and a page to open in a browser,\n"
    "<UTC time>-<run number>.html. Without RUN the newest report is printed.\n";

constexpr const char* kClosing =
    "It only reads: nothing is written into the project (no log file either).\n"
    "\n"
    "Exit status: 0 printed; 1 no report yet, no report for RUN, or the report cannot be read;\n"
    "2 wrong usage or no project found.\n";

// Prints the message after the command name on stderr and returns exit status 1, so callers can
// write return Failure(...).
int Failure(const std::string& message)
{
    std::fprintf(stderr, "parlo report: %s\n", message.c_str());
    return 1;
}

// Chosen by --format. PrintReport uses it to decide which file is read and how it is printed.
enum class Format
{
    Text,
    Json,
    Html,
};

// One report: the files of one run, <stem>.json and <stem>.html, either of which may be missing.
struct ReportFiles
{
    // Json() and Html() append their extension to this path.
    std::string Stem; // the folder and the file name without extension
    // Used to drop duplicates, to sort, and to match a RUN given by name.
    std::string Name; // the file name without extension
    // Parsed from the digits after the last '-' in Name. ListReports skips names without them, so
    // it can be empty only for a report from ReportAtPath.
    std::optional<uint64_t> Run;

    std::string Json() const { return Stem + ".json"; }
    std::string Html() const { return Stem + ".html"; }
};

// Accepts 1 to 19 ASCII digits. Any 19-digit number is below the largest uint64_t (a 20-digit
// number), so std::stoull cannot overflow on what passes here.
bool IsDigits(const std::string& text)
{
    return !text.empty() && text.size() <= 19 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The run number at the end of a report's name ("<time>-<run>"); nothing for other names.
std::optional<uint64_t> RunOfName(const std::string& name)
{
    // rfind takes the last dash, so dashes earlier in the time part do not matter: 'a-b-42' gives
    // 42, while 'a-42x' gives nothing.
    const size_t dash = name.rfind('-');
    if (dash == std::string::npos || !IsDigits(name.substr(dash + 1)))
    {
        return std::nullopt;
    }
    // Cannot throw, because IsDigits has already limited the text to at most 19 digits.
    return std::stoull(name.substr(dash + 1));
}

std::string WithoutReportExtension(const std::string& name)
{
    // Strips at most one extension. Because the size check is strict, a name that is only '.json'
    // is kept whole.
    for (const char* extension : {".json", ".html"})
    {
        const std::string ext = extension;
        // For example, 'r-7.json' becomes 'r-7', and 'r-7.txt' comes back unchanged.
        if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        {
            return name.substr(0, name.size() - ext.size());
        }
    }
    return name;
}

// The reports in `folder`, oldest first. A report's name starts with the UTC time of its run,
// written most significant part first at a fixed width, so the order of the names is the order
// of the runs.
std::vector<ReportFiles> ListReports(const std::string& folder)
{
    std::vector<ReportFiles> reports;
    std::error_code error;
    // Any error, such as a folder that does not exist or cannot be opened, ends the loop and
    // returns what was found so far, possibly nothing.
    for (fs::directory_iterator it(Utf8Path(folder), error), end; !error && it != end; it.increment(error))
    {
        // With an error_code, is_regular_file gives false on error, so such an entry is skipped
        // like a folder.
        if (!it->is_regular_file(error))
        {
            continue;
        }
        const std::string fileName = Utf8PathText(it->path().filename());
        const std::string name = WithoutReportExtension(fileName);
        const std::optional<uint64_t> run = RunOfName(name);
        // name == fileName means neither .json nor .html was stripped, so other files are skipped.
        // So are names with no run number after their last '-'.
        if (name == fileName || !run)
        {
            continue;
        }
        // A run's .json and .html give the same name. Only the first one seen is kept, so each
        // report appears once even when both files exist.
        const bool known = std::any_of(reports.begin(), reports.end(),
                                       [&](const ReportFiles& report) { return report.Name == name; });
        if (!known)
        {
            reports.push_back({Paths::Combine(folder, name), name, run});
        }
    }
    // Sorting on the whole name puts the newest report last, which FindReport relies on when it
    // takes back().
    std::sort(reports.begin(), reports.end(),
              [](const ReportFiles& a, const ReportFiles& b) { return a.Name < b.Name; });
    return reports;
}

// ---- The summary as text ----

std::string StringField(const nlohmann::json& record, const char* name)
{
    // A missing or non-string field gives an empty string, so callers treat absent and empty the
    // same way.
    const auto it = record.find(name);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<double> NumberField(const nlohmann::json& record, const char* name)
{
    const auto it = record.find(name);
    if (it == record.end() || !it->is_number())
    {
        return std::nullopt;
    }
    // Integer and floating values both come back as double. A missing or non-number field gives
    // nothing, which Count prints as '-'.
    return it->get<double>();
}

// The objects of an array field; nothing for a missing field or one of another type.
std::vector<nlohmann::json> Records(const nlohmann::json& report, const char* name)
{
    // Items that are not objects are dropped, so the callers' field lookups always run on objects.
    std::vector<nlohmann::json> records;
    const auto it = report.find(name);
    if (it != report.end() && it->is_array())
    {
        for (const nlohmann::json& item : *it)
        {
            if (item.is_object())
            {
                records.push_back(item);
            }
        }
    }
    return records;
}

// `text` safe to print on a terminal: control characters (C0, DEL and C1, which a terminal would
// take as commands) are written as escapes; with `quoted` the text is put in double quotes, and
// quotes and backslashes in it are escaped, so that edge spaces and empty texts show.
std::string Printable(const std::string& text, bool quoted)
{
    std::string out = quoted ? "\"" : "";
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char escape[8] = {};
        if (c == '\n')
        {
            out += "\\n";
        }
        else if (c == '\r')
        {
            out += "\\r";
        }
        else if (c == '\t')
        {
            out += "\\t";
        }
        else if (c < 0x20 || c == 0x7F)
        {
            // C0 controls other than newline, return and tab, and also DEL, become \xHH. For
            // example, byte 0x1B becomes \x1B.
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9F)
        {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
            out += escape;
            ++i;
        }
        else if (quoted && (c == '"' || c == '\\'))
        {
            // Only in quoted mode, so the surrounding quotes stay unambiguous.
            out += '\\';
            out += static_cast<char>(c);
        }
        else
        {
            // Every other byte, including the other bytes of multibyte UTF-8 characters, is copied
            // unchanged.
            out += static_cast<char>(c);
        }
    }
    // A quoted empty text prints as "", so it stays visible.
    return quoted ? out + "\"" : out;
}

// Formats a count without decimals: 3.0 prints '3'. A missing value prints '-', so no table cell
// is left blank.
std::string Count(std::optional<double> value)
{
    if (!value)
    {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", *value);
    return text;
}

// Seconds between two UTC times written as YYYY-MM-DDTHH:MM:SSZ; nothing when either is not one.
std::optional<long long> SecondsBetween(const std::string& started, const std::string& ended)
{
    auto parse = [](const std::string& text) -> std::optional<long long>
    {
        int year = 0;
        unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
        // The widths cap each field. Anything after the seconds, such as the 'Z', is not checked,
        // and parsing succeeds only when all six fields are read.
        if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u", &year, &month, &day, &hour, &minute,
                        &second) != 6)
        {
            return std::nullopt;
        }
        const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                               std::chrono::day(day)};
        // ok() rejects impossible dates such as month 13 or day 30 of February. Second 60 allows a
        // leap second.
        if (!date.ok() || hour > 23 || minute > 59 || second > 60)
        {
            return std::nullopt;
        }
        const std::chrono::sys_days days(date);
        // sys_days counts days since the Unix epoch, so the result is days times 86400 plus the
        // time of day.
        return static_cast<long long>(days.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 +
               second;
    };
    const std::optional<long long> a = parse(started);
    const std::optional<long long> b = parse(ended);
    // An end before the start gives nothing rather than a negative duration.
    if (!a || !b || *b < *a)
    {
        return std::nullopt;
    }
    // For example, 10:00:00 to 10:00:30 on the same day gives 30.
    return *b - *a;
}

// Rows of cells printed as columns, each as wide as its widest cell (counted in characters).
class Columns
{
public:
    // Rows may differ in length. Print sizes each column over every row that has that column.
    void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

    // `rightAligned[i]` right-aligns column i (numbers).
    std::string Print(const std::vector<bool>& rightAligned) const
    {
        std::vector<size_t> widths;
        for (const std::vector<std::string>& row : rows_)
        {
            // Widens the list when a row is longer than any before it; new columns start at width
            // 0.
            widths.resize(std::max(widths.size(), row.size()), 0);
            for (size_t i = 0; i < row.size(); ++i)
            {
                widths[i] = std::max(widths[i], Characters(row[i]));
            }
        }
        std::string out;
        for (const std::vector<std::string>& row : rows_)
        {
            // Each line starts with one space and each cell adds one more, so the first cell is
            // indented two spaces and cells are separated by one space plus padding.
            std::string line = " ";
            for (size_t i = 0; i < row.size(); ++i)
            {
                // Cannot underflow, because widths[i] is at least this cell's character count.
                const std::string padding(widths[i] - Characters(row[i]), ' ');
                const bool right = i < rightAligned.size() && rightAligned[i];
                line += " " + (right ? padding + row[i] : row[i] + padding);
            }
            // Removes the padding of a left-aligned last cell and of trailing empty cells, so no
            // line ends in spaces.
            while (!line.empty() && line.back() == ' ')
            {
                line.pop_back();
            }
            out += line + "\n";
        }
        return out;
    }

private:
    static size_t Characters(const std::string& text)
    {
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte
        // character such as é counts as one.
        return static_cast<size_t>(std::count_if(
            text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    }

    std::vector<std::vector<std::string>> rows_;
};

// Builds the summary section by section: the run line, a header of the fields present, steps,
// counts per culture, files not written, then changed and rejected entries. Fields are read
// leniently, so a report with missing or mistyped fields still prints, with '-' or placeholder
// words.
std::string SummaryText(const nlohmann::json& report, const ReportFiles& files)
{
    std::string out;
    const std::optional<double> run = NumberField(report, "Run");
    const std::optional<double> exitStatus = NumberField(report, "ExitStatus");
    const std::string outcome = StringField(report, "Outcome");
    // A missing Run prints as '(no number)' and a missing Outcome as 'outcome not recorded'.
    out += "Run " + (run ? Count(run) : std::string("(no number)")) + ": " +
           (outcome.empty() ? std::string("outcome not recorded") : Printable(outcome, false));
    if (exitStatus)
    {
        out += " (exit status " + Count(exitStatus) + ")";
    }
    out += "\n";

    Columns header;
    // Header rows with an empty value are left out, so an absent field leaves no bare label.
    auto field = [&](const char* label, const std::string& value)
    {
        if (!value.empty())
        {
            header.Add({label, value});
        }
    };
    field("project", Printable(StringField(report, "Project"), false));
    const std::string started = StringField(report, "Started");
    const std::string ended = StringField(report, "Ended");
    field("started", Printable(started, false));
    std::string endedText = Printable(ended, false);
    // The duration is added only when both times parse; e.g. 10:00:00 to 10:00:30 appends ' (30
    // s)'.
    if (const std::optional<long long> seconds = SecondsBetween(started, ended); seconds && !ended.empty())
    {
        endedText += " (" + std::to_string(*seconds) + " s)";
    }
    field("ended", endedText);
    field("service", Printable(StringField(report, "Host"), false));
    field("provider", Printable(StringField(report, "Provider"), false));
    // The row appears only when TranslateAll is a boolean; any other type leaves it out.
    if (const auto all = report.find("TranslateAll"); all != report.end() && all->is_boolean())
    {
        field("translate all", all->get<bool>() ? "yes" : "no");
    }
    field("report", Printable(files.Json(), false));
    // The page row appears only when the .html file exists beside the JSON.
    if (Files::Exists(files.Html()))
    {
        field("page", Printable(files.Html(), false));
    }
    // No header column is right-aligned.
    out += header.Print({});

    out += "\nSteps\n";
    const std::vector<nlohmann::json> steps = Records(report, "Steps");
    Columns stepRows;
    for (const nlohmann::json& step : steps)
    {
        const std::optional<double> seconds = NumberField(step, "Seconds");
        // Left empty when Seconds is missing, so the time cell stays blank.
        char time[32] = "";
        if (seconds)
        {
            std::snprintf(time, sizeof time, "%.2f s", *seconds);
        }
        const auto succeeded = step.find("Succeeded");
        // Only an explicit false marks a step FAILED; a missing or non-boolean Succeeded shows
        // 'ok'.
        const bool failed = succeeded != step.end() && succeeded->is_boolean() && !succeeded->get<bool>();
        stepRows.Add({Printable(StringField(step, "Name"), false),
                      Printable(StringField(step, "Target"), false), time, failed ? "FAILED" : "ok"});
    }
    // Only the time column is right-aligned.
    out += steps.empty() ? "  (none recorded)\n" : stepRows.Print({false, false, true, false});

    // Per target and culture: what was sent, and what the run did with what came back.
    struct CultureCounts
    {
        std::string Target;
        std::string Culture;
        // Both start as empty objects, so a pair found on only one side prints '-' for the other
        // side's counts.
        nlohmann::json Sent = nlohmann::json::object();
        nlohmann::json Result = nlohmann::json::object();
    };
    std::vector<CultureCounts> cultures;
    // Finds or appends the entry for the record's target and culture. The reference it returns may
    // not survive the next push_back, so each use is a single assignment.
    auto cultureOf = [&](const nlohmann::json& record) -> CultureCounts&
    {
        const std::string target = StringField(record, "Target");
        const std::string culture = StringField(record, "Culture");
        for (CultureCounts& counts : cultures)
        {
            if (counts.Target == target && counts.Culture == culture)
            {
                return counts;
            }
        }
        cultures.push_back({target, culture});
        return cultures.back();
    };
    // Cultures is read before Sent, so rows follow the Cultures array, followed by pairs found
    // only in Sent. A repeated pair overwrites the earlier record.
    for (const nlohmann::json& record : Records(report, "Cultures"))
    {
        cultureOf(record).Result = record;
    }
    for (const nlohmann::json& record : Records(report, "Sent"))
    {
        cultureOf(record).Sent = record;
    }
    out += "\nCultures\n";
    Columns cultureRows;
    // The label row takes part in the column widths. Its first cell is empty, above the
    // target/culture column.
    cultureRows.Add({"", "sent: entries", "words", "characters", "new", "changed", "unchanged", "kept",
                     "rejected", "not written"});
    for (const CultureCounts& counts : cultures)
    {
        cultureRows.Add(
            {Printable(counts.Target + "/" + counts.Culture, false),
             Count(NumberField(counts.Sent, "Entries")), Count(NumberField(counts.Sent, "Words")),
             Count(NumberField(counts.Sent, "Characters")), Count(NumberField(counts.Result, "New")),
             Count(NumberField(counts.Result, "Changed")), Count(NumberField(counts.Result, "Unchanged")),
             Count(NumberField(counts.Result, "Kept")), Count(NumberField(counts.Result, "Rejected")),
             Count(NumberField(counts.Result, "FilesNotWritten"))});
    }
    // The label row is always added, so emptiness is judged from cultures and not from
    // cultureRows.
    out += cultures.empty()
               ? "  (none)\n"
               : cultureRows.Print({false, true, true, true, true, true, true, true, true, true});

    const std::vector<nlohmann::json> unwritten = Records(report, "FilesNotWritten");
    if (!unwritten.empty())
    {
        out += "\nFiles not written\n";
        for (const nlohmann::json& file : unwritten)
        {
            // Reason is optional; without one the path stands alone.
            const std::string reason = StringField(file, "Reason");
            out += "  " + Printable(StringField(file, "Path"), false) +
                   (reason.empty() ? "" : ": " + Printable(reason, false)) + "\n";
        }
    }

    out += "\nChanged and rejected entries\n";
    Columns entryRows;
    size_t listed = 0;
    size_t added = 0;
    // New entries are only counted, not listed, and statuses other than new, changed and rejected
    // are skipped.
    for (const nlohmann::json& entry : Records(report, "Entries"))
    {
        const std::string status = StringField(entry, "Status");
        if (status == "new")
        {
            ++added;
            continue;
        }
        if (status != "changed" && status != "rejected")
        {
            continue;
        }
        ++listed;
        const std::string nameSpace = StringField(entry, "Namespace");
        const std::string key = StringField(entry, "Key");
        // Texts are quoted so that empty or space-edged texts show. For example, Source Hi, Before
        // empty and After Hallo print "Hi": "" -> "Hallo".
        std::string texts = Printable(StringField(entry, "Source"), true) + ": " +
                            Printable(StringField(entry, "Before"), true) + " -> " +
                            Printable(StringField(entry, "After"), true);
        if (status == "rejected")
        {
            const std::string reason = StringField(entry, "Reason");
            // A rejected entry gets ' not applied', with its reason when one is recorded.
            texts += " not applied" + (reason.empty() ? std::string() : ": " + Printable(reason, false));
        }
        const auto overflow = entry.find("MayOverflow");
        if (overflow != entry.end() && overflow->is_boolean() && overflow->get<bool>())
        {
            texts += " [may overflow]";
        }
        entryRows.Add({status,
                       Printable(StringField(entry, "Target") + "/" + StringField(entry, "Culture"), false),
                       Printable(nameSpace.empty() ? key : nameSpace + ":" + key, false), texts});
    }
    // listed, not entryRows, decides emptiness, because this table has no label row.
    out += listed == 0 ? "  (none)\n" : entryRows.Print({});
    if (added > 0)
    {
        // For example, 1 prints 'and 1 new entry' and 3 prints 'and 3 new entries'.
        out += "  and " + std::to_string(added) + (added == 1 ? " new entry" : " new entries") +
               " (--format html shows every entry)\n";
    }
    return out;
}

// ---- Finding the report ----

// The report RUN names, or the newest. On failure `error` says why.
std::optional<ReportFiles> FindReport(const std::string& folder, const std::string& runArg,
                                      std::string& error)
{
    // Every lookup lists the whole folder. back() is the newest because ListReports sorts by name.
    const std::vector<ReportFiles> reports = ListReports(folder);
    if (runArg.empty())
    {
        if (reports.empty())
        {
            error = "no run report in " + folder + " yet (parlo translate writes one for every run)";
            return std::nullopt;
        }
        return reports.back();
    }
    std::vector<ReportFiles> matches;
    // All digits means a run number. '007' gives 7, which matches a report ending in -7 or -007,
    // since Run was parsed the same way.
    if (IsDigits(runArg))
    {
        const uint64_t run = std::stoull(runArg);
        std::copy_if(reports.begin(), reports.end(), std::back_inserter(matches),
                     [&](const ReportFiles& report) { return report.Run == run; });
    }
    else
    {
        // Otherwise it is a file name. Its .json or .html is stripped, so either file names the
        // same report.
        const std::string name = WithoutReportExtension(runArg);
        std::copy_if(reports.begin(), reports.end(), std::back_inserter(matches),
                     [&](const ReportFiles& report) { return report.Name == name; });
    }
    if (matches.empty())
    {
        // Names the newest report, or says there is none, so the user can pick a valid RUN.
        error = "no report for run '" + Printable(runArg, false) + "' in " + folder +
                (reports.empty() ? std::string(" (there is no report yet)")
                                 : " (the newest is " + reports.back().Name + ")");
        return std::nullopt;
    }
    // matches keeps the sorted order of ListReports, so back() is the newest of them.
    if (matches.size() > 1)
    {
        // Run numbers are drawn at random, so two runs may share one: the newest is meant.
        std::fprintf(stderr, "parlo report: %zu reports are of run %s; this is the newest, %s\n",
                     matches.size(), runArg.c_str(), matches.back().Name.c_str());
    }
    return matches.back();
}

// A RUN that is the path of an existing report file: that report, wherever it is.
std::optional<ReportFiles> ReportAtPath(const std::string& runArg)
{
    // A RUN counts as a path only when it contains '/', ends in .json or .html, and that file
    // exists. Otherwise this gives nothing.
    const std::string name = WithoutReportExtension(Utf8PathText(Utf8Path(runArg).filename()));
    if (runArg.find('/') == std::string::npos || name == Utf8PathText(Utf8Path(runArg).filename()) ||
        !Files::Exists(runArg))
    {
        return std::nullopt;
    }
    // Stem comes from this path without its extension, so Json() and Html() name both files beside
    // the one given. Run is empty when the name has no run number.
    const std::string full = Paths::ConvertRelativePathToFull(runArg);
    return ReportFiles{WithoutReportExtension(full), name, RunOfName(name)};
}

// Writes the bytes to stdout as they are, with no text conversion.
void Print(const std::vector<uint8_t>& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

int PrintReport(const ReportFiles& report, Format format)
{
    // A page that exists is printed before the JSON is needed at all. Every other path needs the
    // JSON, so its existence is checked here.
    const bool hasJson = Files::Exists(report.Json());
    if (format == Format::Html && Files::Exists(report.Html()))
    {
        const std::optional<std::vector<uint8_t>> page = Files::LoadBytes(report.Html());
        if (!page)
        {
            return Failure("cannot read " + report.Html() + ": " + Files::ReadProblem(report.Html()));
        }
        Print(*page);
        return 0;
    }
    // From here on the JSON is required: text and json read it, and html without a page is
    // rendered from it.
    if (!hasJson)
    {
        return Failure("the report " + report.Name + " has no JSON file (" + report.Json() +
                       "); --format html prints its page");
    }
    if (format == Format::Json)
    {
        const std::optional<std::vector<uint8_t>> bytes = Files::LoadBytes(report.Json());
        if (!bytes)
        {
            return Failure("cannot read " + report.Json() + ": " + Files::ReadProblem(report.Json()));
        }
        Print(*bytes);
        return 0;
    }
    // Text, and html without a page, both go on from this one read.
    const std::optional<std::string> text = Files::LoadText(report.Json());
    if (!text)
    {
        return Failure("cannot read " + report.Json() + ": " + Files::ReadProblem(report.Json()));
    }
    const std::string notAReport = report.Json() + " is not a run report (not a JSON object)";
    if (format == Format::Html)
    {
        // Read with the Json reader because RenderRunReportHtml takes a Json::JsonValue; the text
        // summary uses nlohmann::json instead.
        Json::JsonValue value;
        if (!Json::ReadJson(*text, value) || value.AsObject() == nullptr)
        {
            return Failure(notAReport);
        }
        // The run wrote no page (or it was removed): the same page, made from the JSON.
        std::fprintf(stderr, "parlo report: no page beside %s (%s); printing the page made from it\n",
                     report.Json().c_str(), Utf8PathText(Utf8Path(report.Html()).filename()).c_str());
        // The notice goes to stderr, so stdout holds only the page and can be redirected to a
        // file.
        const std::string page = RenderRunReportHtml(value);
        std::fwrite(page.data(), 1, page.size(), stdout);
        return 0;
    }
    // With exceptions off, a parse error gives a discarded value. That is not an object, so it
    // ends in the notAReport failure.
    const nlohmann::json json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
    {
        return Failure(notAReport);
    }
    const std::string summary = SummaryText(json, report);
    std::fwrite(summary.data(), 1, summary.size(), stdout);
    return 0;
}

} // namespace

// Parses the options and takes at most one non-empty RUN. A RUN that is a file path is used
// directly, with no project. Otherwise the project is started only to locate its
// Saved/parlo/Reports folder. Each failure returns its exit status at once.
int RunReport(const Args& args)
{
    HostOptions options;
    // The command only reads, so no log file is written into the project.
    options.bWriteLogFile = false;
    Format format = Format::Text;
    const CommandLine commandLine(
        "report", kOpening,
        {
            Operand("RUN",
                    "the run number (the number at the end of the report's file name), or the file name "
                    "(with or without .json or .html), or the path of a report file anywhere"),
            {{"--format"},
             "F",
             "text (default): the run, its steps with their times, the counts per target and culture, the "
             "files not written, then the changed and rejected entries, one a line;\n"
             "json: the report's JSON file as it is;\n"
             "html: the report's page (parlo report --format html > report.html), or one made from its JSON "
             "when the run left none",
             [&format](const std::string&, const std::string& value)
             {
                 // The callback returns an error message to reject a value, or an empty string to
                 // accept it after setting format.
                 if (value != "text" && value != "json" && value != "html")
                 {
                     return "--format is text, json or html, not '" + value + "'";
                 }
                 format = value == "text" ? Format::Text : value == "json" ? Format::Json : Format::Html;
                 return std::string();
             }},
            ProjectOption(options),
        },
        kClosing);
    std::vector<std::string> runs;
    // A status means parsing has ended the command; that status is returned as it is.
    if (const std::optional<int> status = commandLine.ParseOrExit(args, runs))
    {
        return *status;
    }
    if (runs.size() > 1)
    {
        // The message names the first two RUNs given.
        return commandLine.UsageError("one report at a time: '" + runs[0] + "' and '" + runs[1] + "'");
    }
    const bool runGiven = !runs.empty();
    const std::string runArg = runGiven ? runs.front() : std::string();
    // An explicit empty argument is an error, because an empty runArg otherwise means the newest
    // report.
    if (runGiven && runArg.empty())
    {
        return commandLine.UsageError("RUN is empty");
    }

    // A report file named by its path needs no project.
    std::optional<ReportFiles> report = runGiven ? ReportAtPath(runArg) : std::nullopt;
    // Any RUN containing '/' is taken as a path. If ReportAtPath found nothing there, the
    // project's folder is not searched.
    if (!report && runArg.find('/') != std::string::npos)
    {
        return Failure("no report file at " + Printable(runArg, false) +
                       " (a path names a report's .json or .html file)");
    }
    if (!report)
    {
        int status = 0;
        // When no engine comes back, status holds the exit status to return.
        const std::unique_ptr<CommandEngine> engine = CommandEngine::StartProject("report", options, status);
        if (!engine)
        {
            return status;
        }
        // Reports are looked up only in this folder below the project's Saved directory.
        const std::string folder = Paths::Combine(engine->Context().Paths.ProjectSavedDir(), "parlo/Reports");
        std::string error;
        report = FindReport(folder, runArg, error);
        if (!report)
        {
            return Failure(error);
        }
    }
    // Both ways of finding a report end here, with the format chosen on the command line.
    return PrintReport(*report, format);
}

} // namespace parlo::cli

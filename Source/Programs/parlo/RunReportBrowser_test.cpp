// The run report's page in a real browser: parlo report --format html makes the page of a small
// report, headless Chromium loads it from a file, runs its script and gives back the document as
// the script left it, and the tests read the rows, the counts and the filtered view from there.
// Skipped (with the reason) where Chromium is not installed (scripts/install-deps installs it).

#include "Programs/parlo/Testing/ProgramRuns.h"
#include "Programs/parlo/Testing/ReportTestSupport.h"

#include "EngineLayer/Core/Paths.h"
#include "EngineLayer/Testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace parlo::testing
{
namespace
{

namespace fs = std::filesystem;

// ---- The document Chromium gives back, as a tree ----

// An element (or, with an empty Tag, a text node) of the serialized document. Chromium writes a
// well-formed document: every element that is not void is closed, attribute values are quoted.
struct Node
{
    // Lowercased element name, "#document" for the root, and empty for a text node.
    std::string Tag;
    std::map<std::string, std::string> Attributes;
    std::string Text; // text nodes only, entities decoded
    std::vector<std::unique_ptr<Node>> Children;
    // A non-owning back pointer. ParseDocument climbs it to close elements when it meets an end
    // tag.
    Node* Parent = nullptr;

    std::optional<std::string> Attribute(const std::string& name) const
    {
        const auto it = Attributes.find(name);
        return it == Attributes.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // Any attribute without '=' is stored with an empty value, so this is how boolean attributes
    // such as hidden are tested.
    bool Has(const std::string& name) const { return Attributes.count(name) != 0; }
    bool HasClass(const std::string& name) const
    {
        // Padding both sides with spaces makes this a whole-word match. " a b " contains " b ",
        // but "overflow" does not match the class "overflow-x".
        const std::string classes = " " + Attribute("class").value_or("") + " ";
        return classes.find(" " + name + " ") != std::string::npos;
    }

    // All text below this node, in document order.
    std::string InnerText() const
    {
        // Only text nodes carry Text and they have no children, so the result is the text of every
        // descendant text node in order.
        std::string text = Text;
        for (const auto& child : Children)
        {
            text += child->InnerText();
        }
        return text;
    }

    // The elements below this node for which `match` holds, in document order.
    template <typename Match> std::vector<const Node*> FindAll(Match match) const
    {
        std::vector<const Node*> found;
        // Depth-first, each match comes before the matches inside it. Text nodes are never
        // candidates, and they add nothing through recursion.
        for (const auto& child : Children)
        {
            if (!child->Tag.empty() && match(*child))
            {
                found.push_back(child.get());
            }
            for (const Node* below : child->FindAll(match))
            {
                found.push_back(below);
            }
        }
        return found;
    }
    const Node* ById(const std::string& id) const
    {
        // A missing id gives nullopt, which never equals a string. The first element in document
        // order wins.
        const auto found = FindAll([&](const Node& n) { return n.Attribute("id") == id; });
        return found.empty() ? nullptr : found.front();
    }
    std::vector<const Node*> ByTag(const std::string& tag) const
    {
        return FindAll([&](const Node& n) { return n.Tag == tag; });
    }
    std::vector<const Node*> ByClass(const std::string& name) const
    {
        return FindAll([&](const Node& n) { return n.HasClass(name); });
    }
};

std::string DecodeEntities(std::string_view text)
{
    // Only these six named entities are decoded. Numeric references and unknown names are copied
    // through unchanged.
    static const std::map<std::string, std::string> named = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\u00a0"}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const size_t semicolon = text.find(';', i);
        // '&' and ';' may be at most 8 apart. For "&amp;" the gap is 4, so "&" is output and i
        // jumps to the ';'.
        if (text[i] == '&' && semicolon != std::string_view::npos && semicolon - i <= 8)
        {
            const std::string name(text.substr(i + 1, semicolon - i - 1));
            if (named.count(name) != 0)
            {
                out += named.at(name);
                // The loop's ++i then steps past the ';'.
                i = semicolon;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::unique_ptr<Node> ParseDocument(const std::string& html)
{
    // Void elements never get an end tag, so they are added as children but never become the
    // current element.
    static const std::vector<std::string> voidTags = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                                      "input", "link", "meta", "source", "track", "wbr"};
    auto root = std::make_unique<Node>();
    root->Tag = "#document";
    Node* current = root.get();
    // Empty runs between adjacent tags add no node. Text always attaches to the current element.
    auto addText = [&](std::string_view text)
    {
        if (!text.empty())
        {
            auto node = std::make_unique<Node>();
            node->Text = DecodeEntities(text);
            node->Parent = current;
            current->Children.push_back(std::move(node));
        }
    };
    size_t i = 0;
    while (i < html.size())
    {
        const size_t open = html.find('<', i);
        // Text before the next '<', or the rest of the input when no tag follows.
        addText(std::string_view(html).substr(i, open == std::string::npos ? std::string::npos : open - i));
        if (open == std::string::npos)
        {
            break;
        }
        // A comment is skipped whole. One left unterminated swallows the rest of the input.
        if (html.compare(open, 4, "<!--") == 0)
        {
            const size_t end = html.find("-->", open);
            i = end == std::string::npos ? html.size() : end + 3;
            continue;
        }
        // The doctype and other "<!" declarations are skipped up to their '>'.
        if (html.compare(open, 2, "<!") == 0)
        {
            i = html.find('>', open) + 1;
            continue;
        }
        if (html.compare(open, 2, "</") == 0)
        {
            const size_t end = html.find('>', open);
            const std::string tag = html.substr(open + 2, end - open - 2);
            // Walks up to the nearest open element with that name and closes it together with
            // everything opened inside it. In <p><b>x</p>, the end tag closes both. An end tag
            // with no open match changes nothing.
            for (Node* n = current; n != nullptr && n != root.get(); n = n->Parent)
            {
                if (n->Tag == tag)
                {
                    current = n->Parent;
                    break;
                }
            }
            i = end + 1;
            continue;
        }
        // A start tag: its name, then attributes up to '>' (quoted values may hold '>').
        auto element = std::make_unique<Node>();
        // The tag name ends at whitespace, '>' or '/', and is lowercased.
        size_t at = open + 1;
        while (at < html.size() && !std::isspace(static_cast<unsigned char>(html[at])) && html[at] != '>' &&
               html[at] != '/')
        {
            element->Tag += static_cast<char>(std::tolower(static_cast<unsigned char>(html[at++])));
        }
        while (at < html.size() && html[at] != '>')
        {
            // Whitespace and the '/' of a self-closing form such as <br/> are skipped between
            // attributes.
            if (std::isspace(static_cast<unsigned char>(html[at])) || html[at] == '/')
            {
                ++at;
                continue;
            }
            std::string name;
            while (at < html.size() && html[at] != '=' && html[at] != '>' &&
                   !std::isspace(static_cast<unsigned char>(html[at])))
            {
                name += html[at++];
            }
            std::string value;
            if (at < html.size() && html[at] == '=')
            {
                // The character after '=' is taken as the quote, and the value runs to the next
                // copy of it, so a '>' inside a quoted value does not end the tag.
                const char quote = html[++at];
                const size_t end = html.find(quote, at + 1);
                value = DecodeEntities(std::string_view(html).substr(at + 1, end - at - 1));
                at = end + 1;
            }
            element->Attributes[name] = value;
        }
        i = at + 1;
        element->Parent = current;
        Node* added = element.get();
        current->Children.push_back(std::move(element));
        // The contents of script and style are raw text. Jumping to the end tag keeps '<' inside
        // them from being read as markup.
        if (added->Tag == "script" || added->Tag == "style")
        {
            // Raw text up to its end tag.
            const size_t end = html.find("</" + added->Tag, i);
            Node* saved = current;
            current = added;
            addText(std::string_view(html).substr(i, end - i));
            current = saved;
            i = html.find('>', end) + 1;
        }
        else if (std::find(voidTags.begin(), voidTags.end(), added->Tag) == voidTags.end())
        {
            current = added;
        }
    }
    return root;
}

// ---- Running Chromium ----

std::string FindChromium()
{
    const char* path = std::getenv("PATH");
    // When PATH is unset, these two directories are searched instead.
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size())
    {
        // The last segment has no ':', so find returns npos and min clamps it to the end of the
        // string.
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        for (const char* name : {"chromium", "chromium-browser"})
        {
            const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
            // An empty segment yields a path with no parent and is skipped. Within each folder
            // "chromium" is tried before "chromium-browser", and the first executable found wins.
            if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0)
            {
                return candidate.string();
            }
        }
        // After the last segment, start becomes size + 1, which ends the loop.
        start = end + 1;
    }
    return "";
}

class ReportPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        chromium_ = FindChromium();
        if (chromium_.empty())
        {
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs Debian's chromium)";
        }
        // The page as parlo report makes it from a report that the run left without its page.
        project_.Write("Saved/parlo/Reports/20261213T101500Z-48213.json", SmallRunReport().dump(2));
        // parlo report reads the run report the test wrote for run 48213 and prints its HTML page
        // on standard output.
        const ProgramResult page = RunProgram(
            ParloProgram(), {"report", "--project", project_.Path(), "--format", "html"}, work_.Path());
        ASSERT_EQ(page.ExitStatus, 0) << page.Stderr;
        // The page goes under page/ so that the driver page written next to it can load it in a
        // frame as report.html.
        page_ = work_.Write("page/report.html", page.Stdout);
    }

    // The document of `file` (with `fragment`) after its scripts ran, as Chromium serializes it.
    std::unique_ptr<Node> Load(const std::string& file, const std::string& fragment = "",
                               const std::vector<std::string>& extraFlags = {})
    {
        // The browser profile lives in the work folder. Any extra flags go before --dump-dom and
        // the address, which stays last.
        std::vector<std::string> args = {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                         "--user-data-dir=" + work_.File("profile")};
        args.insert(args.end(), extraFlags.begin(), extraFlags.end());
        args.push_back("--dump-dom");
        // The fragment is appended to the file address, so the page's script sees it as
        // location.hash.
        args.push_back("file://" + file + fragment);
        // The browser keeps its settings in the test's folder, not in the user's home.
        const ProgramResult result =
            RunProgram(chromium_, args, work_.Path(), {"HOME=" + work_.File("home")}, 90);
        EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
        // A missing "</html>" means no whole document came back; it is parsed anyway, so the
        // assertions that follow show what is missing.
        EXPECT_NE(result.Stdout.find("</html>"), std::string::npos) << result.Stderr;
        return ParseDocument(result.Stdout);
    }

    std::string chromium_;
    TempProject project_;
    TempDir work_;
    std::string page_;
};

const Node* EntriesBody(const Node& document)
{
    // Returns null when the page has no entry table, and otherwise its first tbody.
    const Node* table = document.ById("entries");
    if (table == nullptr)
    {
        return nullptr;
    }
    const std::vector<const Node*> bodies = table->ByTag("tbody");
    return bodies.empty() ? nullptr : bodies.front();
}

// The keys of the entry rows in their order; with `visibleOnly` only the rows the filter shows.
std::vector<std::string> EntryKeys(const Node& document, bool visibleOnly)
{
    std::vector<std::string> keys;
    const Node* body = EntriesBody(document);
    if (body == nullptr)
    {
        // A marker in place of keys makes a missing table show up as a readable mismatch instead
        // of a null dereference.
        return {"(no entry table)"};
    }
    for (const Node* row : body->ByTag("tr"))
    {
        // Rows the filter hides carry the hidden attribute but stay in the table.
        if (!visibleOnly || !row->Has("hidden"))
        {
            keys.push_back(row->Attribute("data-key").value_or("(no key)"));
        }
    }
    return keys;
}

std::string CellText(const Node& row, const std::string& cellClass)
{
    const std::vector<const Node*> cells = row.ByClass(cellClass);
    // Takes the first cell with that class. A missing cell yields "(no .class)", which names the
    // class in the failure.
    return cells.empty() ? "(no ." + cellClass + ")" : cells.front()->InnerText();
}

TEST_F(ReportPage, ShowsTheRunItsStepsTheCountsPerCultureAndEveryEntry)
{
    const std::unique_ptr<Node> document = Load(page_);
    // Null when the document has no body element.
    const Node* body = document->ByTag("body").empty() ? nullptr : document->ByTag("body").front();
    ASSERT_NE(body, nullptr);
    // The script ran to its end, and nothing from the entries ran as script.
    EXPECT_EQ(body->Attribute("data-ready"), "true");
    EXPECT_FALSE(body->Has("data-injected"));
    // Exactly two script elements and no img elements: no entry text was turned into markup.
    EXPECT_EQ(document->ByTag("script").size(), 2u);
    EXPECT_TRUE(document->ByTag("img").empty());

    // The header.
    ASSERT_NE(document->ById("title"), nullptr);
    EXPECT_EQ(document->ById("title")->InnerText(), "parlo run 48213");
    EXPECT_EQ(document->ById("outcome")->InnerText(), "completed");
    EXPECT_TRUE(document->ById("outcome")->HasClass("outcome-warn")); // completed, exit status 8
    std::map<std::string, std::string> fields;
    // Collects each element marked with data-field as a pair of its field name and its shown text.
    for (const Node* field : document->FindAll([](const Node& n) { return n.Has("data-field"); }))
    {
        fields[*field->Attribute("data-field")] = field->InnerText();
    }
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"exit-status", "8"},
                                                          {"started", "2026-12-13T10:15:00Z"},
                                                          {"ended", "2026-12-13T10:15:42Z"},
                                                          {"duration", "42 s"},
                                                          {"project", "/home/dev/SampleGame"},
                                                          {"host", "http://127.0.0.1:8080"},
                                                          {"provider", "DeepL"},
                                                          {"translate-all", "no"}}));

    // The steps with their times; the failed one says so.
    std::vector<std::string> steps;
    // Each step row becomes one string joined by '|'. A step with no target, such as Pack, leaves
    // that slot empty.
    for (const Node* row : document->ById("steps")->ByTag("tbody").front()->ByTag("tr"))
    {
        steps.push_back(CellText(*row, "step") + "|" + CellText(*row, "target") + "|" +
                        CellText(*row, "seconds") + "|" + CellText(*row, "result") + "|" +
                        row->Attribute("data-succeeded").value_or(""));
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"GatherText|Game|1.25 s|ok|true", "Pack||0.10 s|ok|true",
                                               "CompileText|Game|0.50 s|failed|false"}));

    // One summary row per culture, each count in its cell; and the totals.
    const Node* summary = document->ById("summary");
    ASSERT_NE(summary, nullptr);
    std::map<std::string, std::string> counts;
    for (const Node* row : summary->ByTag("tbody").front()->ByTag("tr"))
    {
        for (const Node* cell : row->FindAll([](const Node& n) { return n.Has("data-count"); }))
        {
            // The key joins the row's culture and the cell's count name, for example "de kept".
            counts[row->Attribute("data-culture").value_or("?") + " " + *cell->Attribute("data-count")] =
                cell->InnerText();
        }
    }
    EXPECT_EQ(counts, (std::map<std::string, std::string>{{"de sent-entries", "3"},
                                                          {"de sent-words", "5"},
                                                          {"de sent-characters", "1,552"},
                                                          {"de new", "1"},
                                                          {"de changed", "1"},
                                                          {"de unchanged", "40"},
                                                          {"de kept", "6"},
                                                          {"de rejected", "1"},
                                                          {"de files-not-written", "0"},
                                                          {"fr sent-entries", "2"},
                                                          {"fr sent-words", "4"},
                                                          {"fr sent-characters", "30"},
                                                          {"fr new", "2"},
                                                          {"fr changed", "0"},
                                                          {"fr unchanged", "41"},
                                                          {"fr kept", "0"},
                                                          {"fr rejected", "0"},
                                                          {"fr files-not-written", "1"}}));
    const auto totals =
        summary->FindAll([](const Node& n) { return n.Attribute("data-total") == "unchanged"; });
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals.front()->InnerText(), "81");

    const Node* unwritten = document->ById("files-not-written");
    ASSERT_NE(unwritten, nullptr);
    ASSERT_EQ(unwritten->ByTag("li").size(), 1u);
    EXPECT_EQ(unwritten->ByTag("li").front()->InnerText(), "Game/fr/Game.archive: the file is read-only");

    // Every entry, in the report's order, with its texts side by side; the rejected one with its
    // reason, the long one flagged; the hostile one as plain text.
    const Node* entries = EntriesBody(*document);
    ASSERT_NE(entries, nullptr);
    const std::vector<const Node*> rows = entries->ByTag("tr");
    ASSERT_EQ(rows.size(), 5u);
    // With no fragment every row is shown, in the order of the report.
    EXPECT_EQ(EntryKeys(*document, true),
              (std::vector<std::string>{"Start", "Quit", "Score", "Options", kHostileText}));
    for (const Node* row : rows)
    {
        SCOPED_TRACE(*row->Attribute("data-key"));
        const std::string status = *row->Attribute("data-status");
        EXPECT_EQ(CellText(*row, "status"), status);
        // A reason cell appears only on rejected rows, and an overflow cell only on the Options
        // row.
        EXPECT_EQ(row->ByClass("reason").empty(), status != "rejected");
        EXPECT_EQ(row->ByClass("overflow").empty(), row->Attribute("data-key") != "Options");
        EXPECT_EQ(row->Attribute("data-overflow"),
                  row->Attribute("data-key") == "Options" ? "true" : "false");
    }
    EXPECT_EQ(CellText(*rows[1], "before"), "Beenden");
    EXPECT_EQ(CellText(*rows[1], "after"), "Spiel beenden");
    EXPECT_EQ(CellText(*rows[2], "reason"), "the translation drops the format argument {Score}");
    EXPECT_EQ(CellText(*rows[2], "after"), "Punkte: {Punkte}");
    EXPECT_EQ(CellText(*rows[3], "after"), "Param\u00e8tres du jeu");
    EXPECT_EQ(CellText(*rows[3], "overflow"), "may overflow");
    EXPECT_EQ(CellText(*rows[4], "source"), kHostileText);
    EXPECT_EQ(CellText(*rows[4], "after"), kHostileText);
    EXPECT_EQ(document->ById("entries-shown")->Attribute("data-shown"), "5");
}

TEST_F(ReportPage, TheAddressFragmentOpensItFilteredAndSorted)
{
    struct Case
    {
        const char* fragment;
        // The keys of the rows the filter leaves visible, in the order the page shows them.
        std::vector<std::string> visibleKeys; // in the order shown
    };
    // An unknown status value filters nothing, so every row is shown.
    const Case cases[] = {
        {"#status=rejected", {"Score"}},
        {"#culture=fr", {"Options", kHostileText}},
        {"#overflow=1", {"Options"}},
        {"#q=BEENDEN", {"Quit"}},              // any case, in the texts
        {"#q=format%20argument", {"Score"}},   // in the reason
        {"#status=new&culture=de", {"Start"}}, // both at once
        {"#sort=key&dir=desc", {"Start", "Score", "Quit", "Options", kHostileText}},
        {"#status=frobnicated", {"Start", "Quit", "Score", "Options", kHostileText}}, // unknown: everything
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fragment);
        const std::unique_ptr<Node> document = Load(page_, c.fragment);
        EXPECT_EQ(EntryKeys(*document, true), c.visibleKeys);
        // Hidden rows stay in the table.
        EXPECT_EQ(EntryKeys(*document, false).size(), 5u);
        // The shown count must match the number of rows left visible.
        EXPECT_EQ(document->ById("entries-shown")->Attribute("data-shown"),
                  std::to_string(c.visibleKeys.size()));
    }
}

// A page of the test's own holds the report in a frame and acts on it as a user would: it clicks a
// column header twice, types into the search box and picks a status, and after each step copies the
// entry table into its own document, which Chromium then gives back. (Chromium lets one local file
// reach into another only with --allow-file-access-from-files.)
constexpr const char* kDriverPage = R"HTML(<!DOCTYPE html>
<html><body>
<iframe id="report" src="report.html" width="1280" height="900"></iframe>
<script>
document.getElementById('report').addEventListener('load', function () {
  const page = this.contentDocument;
  const keep = (step) => {
    const copy = document.createElement('section');
    copy.dataset.step = step;
    copy.dataset.fragment = this.contentWindow.location.hash;
    copy.append(document.importNode(page.getElementById('entries'), true));
    document.body.append(copy);
  };
  const keyHeader = page.querySelector('#entries th[data-sort="key"]');
  keyHeader.click();
  keep('key ascending');
  keyHeader.click();
  keep('key descending');
  const search = page.getElementById('filter-text');
  search.value = 'spiel';
  search.dispatchEvent(new Event('input'));
  keep('typed');
  search.value = '';
  search.dispatchEvent(new Event('input'));
  const status = page.getElementById('filter-status');
  status.value = 'new';
  status.dispatchEvent(new Event('change'));
  keep('new only');
});
</script>
</body></html>
)HTML";

TEST_F(ReportPage, ClickingAHeaderSortsAndTheFiltersFollowWhatIsTyped)
{
    // Written next to report.html so that the iframe's relative src finds the page.
    const std::string driver = work_.Write("page/driver.html", kDriverPage);
    // The driver page reads the frame's document only when this extra flag is passed.
    const std::unique_ptr<Node> document = Load(driver, "", {"--allow-file-access-from-files"});
    std::map<std::string, std::vector<std::string>> shown;
    std::map<std::string, std::string> fragments;
    // Each section the driver copied carries its step name and the frame's fragment at that
    // moment.
    for (const Node* step : document->FindAll([](const Node& n) { return n.Has("data-step"); }))
    {
        shown[*step->Attribute("data-step")] = EntryKeys(*step, true);
        fragments[*step->Attribute("data-step")] = step->Attribute("data-fragment").value_or("");
    }
    // A second click on the key header reverses the order. Typing "spiel" matches only Quit,
    // regardless of case. Choosing the status "new" keeps three rows.
    EXPECT_EQ(shown, (std::map<std::string, std::vector<std::string>>{
                         {"key ascending", {kHostileText, "Options", "Quit", "Score", "Start"}},
                         {"key descending", {"Start", "Score", "Quit", "Options", kHostileText}},
                         {"typed", {"Quit"}},
                         {"new only", {"Start", "Options", kHostileText}},
                     }));
    // The view is kept in the address, so that it can be opened again.
    EXPECT_EQ(fragments["key ascending"], "#sort=key&dir=asc");
    // The search is typed after the second click, so the descending sort stays in the address
    // alongside q.
    EXPECT_EQ(fragments["typed"], "#q=spiel&sort=key&dir=desc");
    // Clearing the search removes q from the address before the status is added.
    EXPECT_EQ(fragments["new only"], "#status=new&sort=key&dir=desc");
}

// The page a real run leaves: parlo translate of the sample against the stand-in service, then the
// report's own .html file in the browser.
TEST_F(ReportPage, TheReportOfARunOnTheSampleShowsItsCounts)
{
    // The sample is copied into the work folder, and the test is skipped when the sample is not
    // there.
    const std::filesystem::path project = std::filesystem::path(work_.Path()) / "SampleGame";
    if (!CopySampleProject(project))
    {
        GTEST_SKIP() << "the sample project is not there";
    }
    // This configuration sets no host. The command line passes --host, and --no declines whatever
    // the run asks.
    work_.Write("SampleGame/Saved/Config/" + std::string(Paths::PlatformConfigName()) + "/Engine.ini",
                "[/Script/parlo.parloSetting]\nAutoCheckUpdate=False\nAuto_GatherText=False\n"
                "Auto_CompileText=False\nAuto_GenerateWordCountReport=False\n");
    ServiceProcess service({"--no-apertium"}, work_.File("service-log.txt"));
    ASSERT_FALSE(service.Url().empty()) << service.Log();
    const ProgramResult run = RunProgram(
        ParloProgram(), {"translate", "--project", project.string(), "--host", service.Url(), "--no"}, work_.Path());
    ASSERT_EQ(run.ExitStatus, 0) << run.Stderr;

    std::string page;
    for (const auto& entry : std::filesystem::directory_iterator(project / "Saved" / "parlo" / "Reports"))
    {
        // Keeps the last .html file the directory listing yields, or an empty string when there is
        // none.
        page = entry.path().extension() == ".html" ? entry.path().string() : page;
    }
    ASSERT_FALSE(page.empty()) << "the run left no page";
    const std::unique_ptr<Node> document = Load(page);
    const Node* summary = document->ById("summary");
    ASSERT_NE(summary, nullptr);
    std::map<std::string, std::string> spanish;
    // Only the es summary row is read.
    for (const Node* row : summary->ByTag("tbody").front()->ByTag("tr"))
    {
        if (row->Attribute("data-culture") == "es")
        {
            for (const Node* cell : row->FindAll([](const Node& n) { return n.Has("data-count"); }))
            {
                spanish[*cell->Attribute("data-count")] = cell->InnerText();
            }
        }
    }
    // The sample's Spanish archive: 61 entries, 7 translated; the other 54 are sent and come back new.
    EXPECT_EQ(spanish["sent-entries"], "54");
    // The character count is shown with a thousands separator, as in the small report.
    EXPECT_EQ(spanish["sent-characters"], "1,609");
    EXPECT_EQ(spanish["new"], "54");
    EXPECT_EQ(spanish["unchanged"], "7");
    EXPECT_EQ(spanish["rejected"], "0");
    size_t spanishRows = 0;
    // Each entry row carries its culture, so the es rows are counted directly.
    for (const Node* row : EntriesBody(*document)->ByTag("tr"))
    {
        spanishRows += row->Attribute("data-culture") == "es" ? 1 : 0;
    }
    EXPECT_EQ(spanishRows, 54u);
}

} // namespace
} // namespace parlo::testing

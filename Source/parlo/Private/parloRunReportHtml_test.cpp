// The run report's page as text: the report's data stays data whatever the entry texts hold, and the
// page needs nothing from outside itself. (RunReportBrowser_test.cpp, beside parlo report, shows the
// page in a browser.)

#include "parloRunReportHtml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlo::testing
{
namespace
{

using Json::JsonArray;
using Json::JsonObject;
using Json::JsonValue;

constexpr const char* kDataStart = "<script type=\"application/json\" id=\"report-data\">";

JsonObject ReportWithEntryText(const std::string& text)
{
    JsonObject report{{"FormatVersion", 1}, {"Run", 7}, {"Outcome", "completed"}, {"ExitStatus", 0}};
    report.Set("Entries", JsonArray{JsonObject{{"Target", "Game"},
                                               {"Culture", "de"},
                                               {"Namespace", "Menu"},
                                               {"Key", text},
                                               {"Source", text},
                                               {"Before", ""},
                                               {"After", text},
                                               {"Status", "rejected"},
                                               {"Reason", text},
                                               {"MayOverflow", false}}});
    return report;
}

// The value of the JSON text `data`; null when it is not JSON (which the test then reports).
JsonValue Parsed(const std::string& data)
{
    JsonValue value;
    std::string error;
    EXPECT_TRUE(Json::ReadJson(data, value, &error)) << error << ": " << data;
    return value;
}

// The text of the page's data element: from its start tag to the first "</script" after it, which
// is where a browser ends it.
std::string DataElementText(const std::string& page)
{
    const size_t start = page.find(kDataStart);
    if (start == std::string::npos)
    {
        return "(no data element)";
    }
    const size_t from = start + std::string(kDataStart).size();
    const size_t end = page.find("</script", from);
    return page.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The page without its data element: the part of it that is ours.
std::string PageWithoutData(const std::string& page)
{
    const size_t start = page.find(kDataStart);
    const size_t end = page.find("</script>", start);
    return page.substr(0, start) + page.substr(end);
}

TEST(RunReportHtmlTest, EntryTextsStayDataWhateverTheyHold)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"a script end and a new script", "</script><script>alert(1)</script>"},
        {"upper case", "</SCRIPT ><img src=x onerror=alert(1)>"},
        {"a comment opening that would make the element run on", "<!--<script>x"},
        {"markup and entities", "<b>bold</b> &amp; &lt;tag&gt; \"quoted\" 'single'"},
        {"line and paragraph separators", "one\u2028two\u2029three"},
        {"controls and a backslash", std::string("tab\tnew\nline\r\\ nul") + '\0' + "end"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const JsonValue report = ReportWithEntryText(c.text);
        const std::string page = RenderRunReportHtml(report);

        // The data element ends where the page ends it, and holds the report exactly.
        const std::string data = DataElementText(page);
        JsonValue embedded;
        ASSERT_TRUE(Json::ReadJson(data, embedded)) << data;
        EXPECT_EQ(embedded, report);
        // Nothing in it that a browser or a script reader could take as markup or a line end.
        EXPECT_EQ(data.find('<'), std::string::npos) << data;
        EXPECT_EQ(data.find('>'), std::string::npos) << data;
        EXPECT_EQ(data.find("\u2028"), std::string::npos) << data;
        EXPECT_EQ(data.find("\u2029"), std::string::npos) << data;
        // The page has its two script elements and no other, and the text shows up nowhere else.
        EXPECT_EQ(PageWithoutData(page).find(c.text), std::string::npos);
        size_t scripts = 0;
        for (size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1))
        {
            ++scripts;
        }
        EXPECT_EQ(scripts, 2u);
    }
}

TEST(RunReportHtmlTest, TextThatIsNotUtf8IsEmbeddedWithReplacementCharacters)
{
    const JsonValue report = ReportWithEntryText("Gr\xFC\xDF"
                                                 "e </script>");
    std::string page;
    ASSERT_NO_THROW(page = RenderRunReportHtml(report));
    JsonValue embedded;
    ASSERT_TRUE(Json::ReadJson(DataElementText(page), embedded));
    const JsonArray* entries = embedded.AsObject() ? embedded.AsObject()->FindArray("Entries") : nullptr;
    ASSERT_TRUE(entries != nullptr && !entries->empty() && (*entries)[0].AsObject());
    std::string key;
    EXPECT_TRUE((*entries)[0].AsObject()->TryGetString("Key", key));
    EXPECT_EQ(key, "Gr\uFFFD\uFFFD"
                   "e </script>");
}

TEST(RunReportHtmlTest, AnyJsonValueGivesAPageThatHoldsIt)
{
    const JsonValue values[] = {nullptr, JsonArray{1, "</script>"}, "text", JsonObject(),
                                // Fields of other types than expected, and unknown fields.
                                JsonObject{{"Run", "48213"},
                                           {"Entries", 5},
                                           {"Steps", JsonArray{nullptr, 3}},
                                           {"Later", JsonObject{{"X", 1}}}}};
    for (const JsonValue& value : values)
    {
        SCOPED_TRACE(Json::WriteJson(value, Json::JsonLayout::Condensed));
        const std::string page = RenderRunReportHtml(value);
        EXPECT_EQ(Parsed(DataElementText(page)), value);
        EXPECT_NE(page.find("</html>"), std::string::npos);
    }
}

TEST(RunReportHtmlTest, ThePageNeedsNothingFromOutsideAndWritesNoMarkupFromData)
{
    JsonObject report = ReportWithEntryText("Start");
    report.Set("Host", "https://translate.example.com");
    const std::string page = RenderRunReportHtml(report);
    const std::string ours = PageWithoutData(page);
    // Nothing to load: no address, no source, no style sheet or font from elsewhere; and the page's
    // policy forbids every request, so that even a mistake here could not fetch anything.
    for (const char* reference :
         {"http:", "https:", "file:", "src=", "href=", "@import", "url(", "@font-face"})
    {
        EXPECT_EQ(ours.find(reference), std::string::npos) << reference;
    }
    EXPECT_NE(ours.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';"),
              std::string::npos);
    // The script makes elements and sets their text; it never parses markup.
    for (const char* markupSink : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval(",
                                   "new Function", "setTimeout("})
    {
        EXPECT_EQ(ours.find(markupSink), std::string::npos) << markupSink;
    }
}

} // namespace
} // namespace parlo::testing

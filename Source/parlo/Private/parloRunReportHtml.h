#pragma once

// The run report as a page for a browser: one self-contained HTML file (its style and script inline,
// nothing fetched from anywhere; the page's content-security policy forbids every request) that
// shows a run's header, its steps with their times, the counts per target and culture, the files not
// written, and the entries with their text before and after the run, filterable and sortable.
//
// The report's JSON is embedded in the page as data and drawn by the page's script with text nodes
// only: entry texts come from the project and the service, and whatever they hold stays text.
//
// The page reads its filter and order from the address's fragment, and writes them back there when
// the user changes them, so that an address like report.html#status=rejected&culture=de opens the
// page filtered: q (text in namespace, key, source, before, after or reason), status (new, changed,
// rejected), culture (a culture, or target/culture when the report has several targets), overflow=1 (only
// texts that may overflow), sort (culture, namespace, key, source, before, after, status, notes) and dir
// (asc, desc).

#include "EngineLayer/Json/JsonValue.h"

#include <string>

// The page for `report` (the run report's JSON object; any field may be missing, fields it does not
// know are ignored, and a value that is not an object is shown as an unreadable report). Never throws:
// text that is not valid UTF-8 is embedded with U+FFFD in place of the bad bytes.
std::string RenderRunReportHtml(const parlo::Json::JsonValue& report);

/*
 * Turns a run report's JSON value into one HTML page that draws itself in the browser. The page is
 * two fixed halves: kPageStart holds the markup and styles, and kPageEnd holds the drawing script.
 * RenderRunReportHtml places the report's JSON, escaped by EmbeddableJson, between them inside a
 * script element of type application/json. The script parses that data once, then fills the
 * header, the steps table, the per-culture summary, the list of files not written and the entries
 * table. It reads every value through str, num or records, so a missing or wrongly typed member
 * shows as empty instead of stopping the page.
 */
#include "parloRunReportHtml.h"

#include <string_view>

namespace
{

// The page up to the report's data. Its elements carry stable ids, classes and data attributes (the
// tests and any tool reading the page rely on them): #run [data-field], table#steps, table#summary
// td[data-count], ul#files-not-written, table#entries tbody tr[data-status] with td.reason and
// span.overflow, #filter-text, #filter-status, #filter-culture, #filter-overflow, #entries-shown.
constexpr std::string_view kPageStart = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; base-uri 'none'; form-action 'none'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="generator" content="parlo">
<title>parlo run report</title>
<style>
:root {
  --fg: #1d232a; --muted: #5d6873; --bg: #ffffff; --panel: #f4f6f8; --line: #d9dee3;
  --ok: #1f7a3d; --ok-bg: #e3f4e8; --warn: #8a5a00; --warn-bg: #fff1d6; --bad: #b3261e; --bad-bg: #fde7e5;
  --new: #0b5cad; --new-bg: #e2eefb; --changed: #7a4a00; --changed-bg: #fdf0d5;
}
@media (prefers-color-scheme: dark) {
  :root {
    --fg: #e3e7eb; --muted: #9aa5b1; --bg: #15191d; --panel: #1e2429; --line: #333c44;
    --ok: #7fd19b; --ok-bg: #16321f; --warn: #f2c46d; --warn-bg: #3a2d10; --bad: #ff9b92; --bad-bg: #40191a;
    --new: #8cc2ff; --new-bg: #132b45; --changed: #f2c46d; --changed-bg: #3a2d10;
  }
}
* { box-sizing: border-box; }
body { margin: 0; padding: 16px 24px 40px; font: 14px/1.45 system-ui, -apple-system, "Segoe UI", "DejaVu Sans", sans-serif; color: var(--fg); background: var(--bg); }
h1 { font-size: 20px; margin: 0 0 8px; display: flex; align-items: center; gap: 12px; flex-wrap: wrap; }
h2 { font-size: 15px; margin: 18px 0 6px; }
#overview { display: grid; grid-template-columns: auto minmax(0, 1fr); gap: 0 32px; align-items: start; }
@media (max-width: 1100px) { #overview { grid-template-columns: minmax(0, 1fr); } }
code, .mono { font-family: ui-monospace, "DejaVu Sans Mono", Consolas, monospace; font-size: 12.5px; }
#run { background: var(--panel); border: 1px solid var(--line); border-radius: 8px; padding: 10px 16px; }
#run-fields { display: flex; flex-wrap: wrap; gap: 4px 32px; margin: 0; }
#run-fields div { min-width: 0; }
#run-fields dt { color: var(--muted); font-size: 12px; }
#run-fields dd { margin: 0; overflow-wrap: anywhere; }
.badge { display: inline-block; padding: 1px 8px; border-radius: 10px; font-size: 12px; font-weight: 600; white-space: nowrap; }
.outcome-ok { color: var(--ok); background: var(--ok-bg); }
.outcome-warn { color: var(--warn); background: var(--warn-bg); }
.outcome-bad { color: var(--bad); background: var(--bad-bg); }
.status-new { color: var(--new); background: var(--new-bg); }
.status-changed { color: var(--changed); background: var(--changed-bg); }
.status-rejected { color: var(--bad); background: var(--bad-bg); }
.note { color: var(--muted); }
table { border-collapse: collapse; }
th, td { border-bottom: 1px solid var(--line); padding: 4px 9px; text-align: left; vertical-align: top; }
thead th { background: var(--panel); font-weight: 600; font-size: 12.5px; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
td.count-bad { color: var(--bad); font-weight: 600; }
td.count-warn { color: var(--warn); font-weight: 600; }
tr.failed td { color: var(--bad); }
tfoot td, tfoot th { font-weight: 600; border-top: 2px solid var(--line); }
th.group { text-align: center; border-bottom: 1px solid var(--line); }
#files-not-written li { margin: 2px 0; }
#files-not-written .reason { color: var(--bad); }
#filters { display: flex; flex-wrap: wrap; gap: 8px 18px; align-items: center; margin: 0 0 10px; }
#filters label { display: inline-flex; gap: 6px; align-items: center; }
#filters input[type=search] { width: 340px; }
#filters input, #filters select { font: inherit; padding: 3px 6px; border: 1px solid var(--line); border-radius: 5px; background: var(--bg); color: var(--fg); }
#entries-shown { color: var(--muted); margin-left: auto; }
#entries { width: 100%; table-layout: fixed; }
#entries th.sortable { cursor: pointer; user-select: none; white-space: nowrap; }
#entries th.sortable:hover, #entries th.sortable:focus { text-decoration: underline; outline: none; }
#entries th[aria-sort=ascending]::after { content: " \25B2"; font-size: 10px; }
#entries th[aria-sort=descending]::after { content: " \25BC"; font-size: 10px; }
#entries col.c-culture { width: 5.5%; } #entries col.c-namespace { width: 9%; } #entries col.c-key { width: 10%; }
#entries col.c-text { width: 18%; } #entries col.c-status { width: 7%; } #entries col.c-notes { width: 14.5%; }
#entries td { overflow-wrap: anywhere; }
#entries td.text { white-space: pre-wrap; }
#entries td.text:empty::before { content: "\2014"; color: var(--muted); }
#entries td.after { background: color-mix(in srgb, var(--panel) 60%, transparent); }
#entries tbody tr:hover td { background: var(--panel); }
#entries .reason { display: block; color: var(--bad); }
#entries .overflow { display: inline-block; margin-top: 2px; color: var(--warn); background: var(--warn-bg); }
.empty { color: var(--muted); font-style: italic; }
.noscript { padding: 12px; background: var(--warn-bg); }
</style>
</head>
<body>
<noscript><p class="noscript">This report is drawn by the page's script. Allow scripts for this file, or run <code>parlo report</code> for a summary as text.</p></noscript>
<header id="run">
<h1><span id="title">parlo run report</span> <span id="outcome" class="badge"></span></h1>
<dl id="run-fields"></dl>
<p id="format-note" class="note" hidden></p>
</header>
<main>
<div id="overview">
<section id="steps-section">
<h2>Steps</h2>
<table id="steps">
<thead><tr><th>Step</th><th>Target</th><th class="num">Time</th><th>Result</th></tr></thead>
<tbody></tbody>
</table>
<p id="steps-empty" class="empty" hidden>No step was recorded.</p>
</section>
<div>
<section id="summary-section">
<h2>Targets and cultures</h2>
<table id="summary">
<thead>
<tr><th rowspan="2">Target</th><th rowspan="2">Culture</th><th class="group" colspan="3">Sent</th><th class="group" colspan="6">Result</th></tr>
<tr><th class="num">Entries</th><th class="num">Words</th><th class="num">Characters</th><th class="num">New</th><th class="num">Changed</th><th class="num">Unchanged</th><th class="num">Kept</th><th class="num">Rejected</th><th class="num">Files not written</th></tr>
</thead>
<tbody></tbody>
<tfoot hidden></tfoot>
</table>
<p id="summary-empty" class="empty" hidden>No culture was sent or changed.</p>
</section>
<section id="files-section" hidden>
<h2>Files not written</h2>
<ul id="files-not-written"></ul>
</section>
</div>
</div>
<section id="entries-section">
<h2>Entries</h2>
<div id="filters" role="search">
<label>Search <input type="search" id="filter-text" placeholder="namespace, key, texts or reason" autocomplete="off"></label>
<label>Status <select id="filter-status"><option value="">all</option><option value="new">new</option><option value="changed">changed</option><option value="rejected">rejected</option></select></label>
<label>Culture <select id="filter-culture"><option value="">all</option></select></label>
<label><input type="checkbox" id="filter-overflow"> only texts that may overflow</label>
<span id="entries-shown" aria-live="polite"></span>
</div>
<table id="entries">
<colgroup><col class="c-culture"><col class="c-namespace"><col class="c-key"><col class="c-text"><col class="c-text"><col class="c-text"><col class="c-status"><col class="c-notes"></colgroup>
<thead><tr>
<th class="sortable" data-sort="culture" tabindex="0">Culture</th>
<th class="sortable" data-sort="namespace" tabindex="0">Namespace</th>
<th class="sortable" data-sort="key" tabindex="0">Key</th>
<th class="sortable" data-sort="source" tabindex="0">Source</th>
<th class="sortable" data-sort="before" tabindex="0">Before</th>
<th class="sortable" data-sort="after" tabindex="0">After</th>
<th class="sortable" data-sort="status" tabindex="0">Status</th>
<th class="sortable" data-sort="notes" tabindex="0">Notes</th>
</tr></thead>
<tbody></tbody>
</table>
<p id="entries-empty" class="empty" hidden></p>
</section>
</main>
<script type="application/json" id="report-data">)PAGE";

// The page after the report's data: the script that draws it. Every text from the report goes into
// the page through textContent or an attribute value, never as markup.
constexpr std::string_view kPageEnd = R"PAGE(</script>
<script>
(function () {
  'use strict';

  const $ = (selector) => document.querySelector(selector);

  function el(tag, props, text) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(props || {})) {
      if (name === 'className') node.className = value;
      else if (name === 'data') for (const [key, v] of Object.entries(value)) node.dataset[key] = String(v);
      else node.setAttribute(name, String(value));
    }
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }
  const str = (v) => (typeof v === 'string' ? v : '');
  const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
  const records = (v) => (Array.isArray(v) ? v.filter((x) => x !== null && typeof x === 'object' && !Array.isArray(x)) : []);
  const grouping = new Intl.NumberFormat('en');
  const formatCount = (n) => (n === null ? '\u2013' : grouping.format(n));

  let report = null;
  try {
    report = JSON.parse($('#report-data').textContent);
  } catch (e) {
    report = null;
  }
  if (report === null || typeof report !== 'object' || Array.isArray(report)) {
    $('#title').textContent = 'Unreadable run report';
    $('main').hidden = true;
    $('#run-fields').append(el('p', { className: 'empty' }, 'This file holds no run report that can be read.'));
    return;
  }

  // ---- Header ----
  const run = num(report.Run);
  const exitStatus = num(report.ExitStatus);
  const outcome = str(report.Outcome);
  $('#title').textContent = run === null ? 'parlo run' : 'parlo run ' + run;
  if (run !== null) $('#title').dataset.run = String(run);
  document.title = (run === null ? 'parlo run' : 'parlo run ' + run) + (outcome ? ' \u2013 ' + outcome : '');
  const badge = $('#outcome');
  badge.textContent = outcome || 'unknown outcome';
  badge.dataset.outcome = outcome;
  badge.classList.add(exitStatus === 0 && outcome === 'completed' ? 'outcome-ok'
                      : outcome === 'completed' ? 'outcome-warn' : 'outcome-bad');

  function duration(started, ended) {
    const a = Date.parse(started), b = Date.parse(ended);
    if (!Number.isFinite(a) || !Number.isFinite(b) || b < a) return '';
    const seconds = Math.round((b - a) / 1000);
    if (seconds < 60) return seconds + ' s';
    const minutes = Math.floor(seconds / 60);
    return minutes + ' min ' + (seconds % 60) + ' s';
  }
  const fields = [
    ['exit-status', 'Exit status', exitStatus === null ? '' : String(exitStatus)],
    ['started', 'Started (UTC)', str(report.Started)],
    ['ended', 'Ended (UTC)', str(report.Ended)],
    ['duration', 'Duration', duration(str(report.Started), str(report.Ended))],
    ['project', 'Project', str(report.Project)],
    ['host', 'Service', str(report.Host)],
    ['provider', 'Provider', str(report.Provider)],
    ['translate-all', 'Translate all', typeof report.TranslateAll === 'boolean' ? (report.TranslateAll ? 'yes' : 'no') : ''],
  ];
  for (const [id, label, value] of fields) {
    if (value === '') continue;
    const item = el('div');
    item.append(el('dt', {}, label), el('dd', { data: { field: id } }, value));
    $('#run-fields').append(item);
  }
  const formatVersion = num(report.FormatVersion);
  if (formatVersion !== null && formatVersion > 1) {
    const note = $('#format-note');
    note.textContent = 'This report was written in a newer format (' + formatVersion +
                       '); what this page does not know is not shown.';
    note.hidden = false;
  }

  // ---- Steps ----
  const steps = records(report.Steps);
  for (const step of steps) {
    const succeeded = step.Succeeded !== false;
    const seconds = num(step.Seconds);
    const row = el('tr', { className: succeeded ? '' : 'failed', data: { step: str(step.Name), succeeded: succeeded } });
    row.append(el('td', { className: 'step' }, str(step.Name)),
               el('td', { className: 'target' }, str(step.Target)),
               el('td', { className: 'num seconds' }, seconds === null ? '' : seconds.toFixed(2) + ' s'),
               el('td', { className: 'result' }, succeeded ? 'ok' : 'failed'));
    $('#steps tbody').append(row);
  }
  $('#steps').hidden = steps.length === 0;
  $('#steps-empty').hidden = steps.length !== 0;

  // ---- Targets and cultures ----
  const sentCounts = [['Entries', 'sent-entries'], ['Words', 'sent-words'], ['Characters', 'sent-characters']];
  const resultCounts = [['New', 'new'], ['Changed', 'changed'], ['Unchanged', 'unchanged'], ['Kept', 'kept'],
                        ['Rejected', 'rejected'], ['FilesNotWritten', 'files-not-written']];
  const cultures = new Map(); // "target\u0000culture" -> { target, culture, sent, result }
  function cultureRecord(item) {
    const key = str(item.Target) + '\u0000' + str(item.Culture);
    if (!cultures.has(key)) cultures.set(key, { target: str(item.Target), culture: str(item.Culture), sent: null, result: null });
    return cultures.get(key);
  }
  for (const item of records(report.Cultures)) cultureRecord(item).result = item;
  for (const item of records(report.Sent)) cultureRecord(item).sent = item;
  const totals = {};
  function countCell(source, field, name) {
    const value = source === null ? null : num(source[field]);
    const cell = el('td', { className: 'num', data: { count: name } }, formatCount(value));
    if (value !== null) {
      cell.dataset.value = String(value);
      totals[name] = (totals[name] || 0) + value;
      if (value > 0 && (name === 'rejected' || name === 'files-not-written')) cell.classList.add('count-bad');
    }
    return cell;
  }
  for (const c of cultures.values()) {
    const row = el('tr', { data: { target: c.target, culture: c.culture } });
    row.append(el('th', { className: 'target', scope: 'row' }, c.target), el('th', { className: 'culture' }, c.culture));
    for (const [field, name] of sentCounts) row.append(countCell(c.sent, field, name));
    for (const [field, name] of resultCounts) row.append(countCell(c.result, field, name));
    $('#summary tbody').append(row);
  }
  if (cultures.size > 1) {
    const row = el('tr', { className: 'total' });
    row.append(el('th', { colspan: 2, scope: 'row' }, 'All'));
    for (const [, name] of sentCounts.concat(resultCounts)) {
      const value = name in totals ? totals[name] : null;
      row.append(el('td', { className: 'num', data: value === null ? { total: name } : { total: name, value: value } },
                    formatCount(value)));
    }
    $('#summary tfoot').append(row);
    $('#summary tfoot').hidden = false;
  }
  $('#summary').hidden = cultures.size === 0;
  $('#summary-empty').hidden = cultures.size !== 0;

  // ---- Files not written ----
  const unwritten = records(report.FilesNotWritten);
  for (const file of unwritten) {
    const item = el('li', { data: { path: str(file.Path) } });
    item.append(el('code', { className: 'path' }, str(file.Path)));
    if (str(file.Reason)) item.append(document.createTextNode(': '), el('span', { className: 'reason' }, str(file.Reason)));
    $('#files-not-written').append(item);
  }
  $('#files-section').hidden = unwritten.length === 0;

  // ---- Entries ----
  const statusRank = { rejected: 0, changed: 1, new: 2 };
  const targets = new Set(records(report.Entries).map((e) => str(e.Target)));
  const cultureLabel = (target, culture) => (targets.size > 1 ? target + '/' + culture : culture);
  const entries = records(report.Entries).map((e, index) => {
    const entry = {
      index: index,
      target: str(e.Target), culture: str(e.Culture), namespace: str(e.Namespace), key: str(e.Key),
      source: str(e.Source), before: str(e.Before), after: str(e.After), status: str(e.Status),
      reason: str(e.Reason), overflow: e.MayOverflow === true,
    };
    entry.notes = entry.reason + (entry.overflow ? ' may overflow' : '');
    entry.haystack = [entry.namespace, entry.key, entry.source, entry.before, entry.after, entry.reason]
                         .join('\n').toLowerCase();
    const row = el('tr', { data: {
      status: entry.status, target: entry.target, culture: entry.culture, namespace: entry.namespace,
      key: entry.key, overflow: entry.overflow, index: index } });
    const notes = el('td', { className: 'notes' });
    if (entry.reason) notes.append(el('span', { className: 'reason' }, entry.reason));
    if (entry.overflow) {
      notes.append(el('span', { className: 'badge overflow',
                                title: 'The translation is more than 1.5 times as long as the source: check that it fits.' },
                      'may overflow'));
    }
    const status = el('td', { className: 'status' });
    status.append(el('span', { className: 'badge status-' + entry.status.replace(/[^a-z]/g, '') }, entry.status));
    row.append(el('td', { className: 'culture', title: entry.target + '/' + entry.culture }, cultureLabel(entry.target, entry.culture)),
               el('td', { className: 'namespace mono' }, entry.namespace),
               el('td', { className: 'key mono' }, entry.key),
               el('td', { className: 'text source' }, entry.source),
               el('td', { className: 'text before' }, entry.before),
               el('td', { className: 'text after' }, entry.after),
               status, notes);
    entry.row = row;
    return entry;
  });

  // The culture filter's values are the labels: a culture, or target/culture when there are several targets.
  const cultureSelect = $('#filter-culture');
  const cultureValues = [];
  for (const e of entries) {
    const value = cultureLabel(e.target, e.culture);
    if (!cultureValues.includes(value)) cultureValues.push(value);
  }
  for (const value of cultureValues) cultureSelect.append(el('option', { value: value }, value));

  const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
  const state = { q: '', status: '', culture: '', overflow: false, sort: '', dir: 'asc' };
  const sortKeys = ['culture', 'namespace', 'key', 'source', 'before', 'after', 'status', 'notes'];

  function compare(a, b) {
    let order = 0;
    if (state.sort === 'status') {
      const ra = a.status in statusRank ? statusRank[a.status] : 3, rb = b.status in statusRank ? statusRank[b.status] : 3;
      order = ra - rb || collator.compare(a.status, b.status);
    } else if (state.sort === 'culture') {
      order = collator.compare(cultureLabel(a.target, a.culture), cultureLabel(b.target, b.culture));
    } else if (state.sort) {
      order = collator.compare(a[state.sort], b[state.sort]);
    }
    if (state.dir === 'desc') order = -order;
    return order || a.index - b.index;
  }
  function matches(e) {
    if (state.status && e.status !== state.status) return false;
    if (state.culture && state.culture !== cultureLabel(e.target, e.culture)) return false;
    if (state.overflow && !e.overflow) return false;
    return !state.q || e.haystack.includes(state.q.toLowerCase());
  }

  function show() {
    const body = $('#entries tbody');
    const ordered = entries.slice().sort(compare);
    let shown = 0;
    for (const e of ordered) {
      e.row.hidden = !matches(e);
      if (!e.row.hidden) shown++;
      body.append(e.row);
    }
    for (const th of document.querySelectorAll('#entries th[data-sort]')) {
      if (th.dataset.sort === state.sort) th.setAttribute('aria-sort', state.dir === 'desc' ? 'descending' : 'ascending');
      else th.removeAttribute('aria-sort');
    }
    const counter = $('#entries-shown');
    counter.dataset.shown = String(shown);
    counter.dataset.total = String(entries.length);
    counter.textContent = shown === entries.length ? entries.length + (entries.length === 1 ? ' entry' : ' entries')
                                                   : shown + ' of ' + entries.length + ' entries';
    const empty = $('#entries-empty');
    empty.textContent = entries.length === 0 ? 'This run changed no entry and rejected none.' : 'No entry matches the filter.';
    empty.hidden = shown !== 0;
    $('#entries').hidden = shown === 0;
  }

  // The filter and order live in the address's fragment, so that a filtered view can be opened,
  // bookmarked and shared.
  function readFragment() {
    const params = new URLSearchParams(location.hash.replace(/^#/, ''));
    state.q = params.get('q') || '';
    state.status = ['new', 'changed', 'rejected'].includes(params.get('status')) ? params.get('status') : '';
    state.culture = cultureValues.includes(params.get('culture')) ? params.get('culture') : '';
    state.overflow = params.get('overflow') === '1';
    state.sort = sortKeys.includes(params.get('sort')) ? params.get('sort') : '';
    state.dir = params.get('dir') === 'desc' ? 'desc' : 'asc';
    $('#filter-text').value = state.q;
    $('#filter-status').value = state.status;
    cultureSelect.value = state.culture;
    $('#filter-overflow').checked = state.overflow;
  }
  function writeFragment() {
    const params = new URLSearchParams();
    if (state.q) params.set('q', state.q);
    if (state.status) params.set('status', state.status);
    if (state.culture) params.set('culture', state.culture);
    if (state.overflow) params.set('overflow', '1');
    if (state.sort) { params.set('sort', state.sort); params.set('dir', state.dir); }
    const fragment = params.toString();
    try {
      history.replaceState(null, '', fragment ? '#' + fragment : location.pathname + location.search);
    } catch (e) {
      // Some browsers refuse to change the address of a local file; the view still changes.
    }
  }
  function changed() {
    writeFragment();
    show();
  }

  $('#filter-text').addEventListener('input', (event) => { state.q = event.target.value; changed(); });
  $('#filter-status').addEventListener('change', (event) => { state.status = event.target.value; changed(); });
  cultureSelect.addEventListener('change', (event) => { state.culture = event.target.value; changed(); });
  $('#filter-overflow').addEventListener('change', (event) => { state.overflow = event.target.checked; changed(); });
  for (const th of document.querySelectorAll('#entries th[data-sort]')) {
    const sortBy = () => {
      state.dir = state.sort === th.dataset.sort && state.dir === 'asc' ? 'desc' : 'asc';
      state.sort = th.dataset.sort;
      changed();
    };
    th.addEventListener('click', sortBy);
    th.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); sortBy(); }
    });
  }
  window.addEventListener('hashchange', () => { readFragment(); show(); });

  readFragment();
  show();
  document.body.dataset.ready = 'true';
})();
</script>
</body>
</html>
)PAGE";

// The report as JSON text that can stand inside a script element whatever its strings hold. Outside
// strings a JSON text has no '<', '>', '&' or line separators, so escaping them as \uXXXX keeps the
// same value: no "</script>" or "<!--" can end or change the element, and U+2028/U+2029 stay
// harmless to any reader that takes the text as script. Bytes that are not UTF-8 become U+FFFD
// instead of an exception.
std::string EmbeddableJson(const parlo::Json::JsonValue& report)
{
    // Condensed output has no line breaks or indentation, so the embedded copy is smaller than the
    // indented .json file written beside the page. Any '<', '>', '&' or line separator in the text
    // is handled by the loop below.
    const std::string text = parlo::Json::WriteJson(report, parlo::Json::JsonLayout::Condensed);
    std::string out;
    // One sixteenth of headroom is added. Each '<', '>' or '&' grows from 1 byte to 6 and each
    // line separator from 3 to 6, so a text with many of them outgrows this and the string
    // reallocates as usual. The result does not depend on the guess.
    out.reserve(text.size() + text.size() / 16);
    // The loop works on the UTF-8 bytes one at a time. The separator branch consumes three bytes
    // by advancing i by two before the loop's own increment.
    for (size_t i = 0; i < text.size(); ++i)
    {
        // The byte is read as unsigned so that values from 0x80 upward compare equal to 0xE2,
        // 0x80, 0xA8 and 0xA9. A plain char may be signed and would hold them as negative numbers.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '<')
        {
            out += "\\u003c";
        }
        else if (c == '>')
        {
            // '>' is treated the same way, so no sequence that closes a comment or a tag, such as
            // "-->", appears in the element either.
            out += "\\u003e";
        }
        else if (c == '&')
        {
            // With '&' escaped as well, the embedded text holds none of the three characters that
            // open or close HTML markup or character references.
            out += "\\u0026";
        }
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(text[i + 2]) == 0xA9))
        {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // i now points at the last byte of the sequence, and the loop's ++i moves past it.
            i += 2;
        }
        else
        {
            // Every other byte is copied unchanged, including the bytes of all other multi-byte
            // characters, so they keep their UTF-8 form.
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

// The returned text holds the styles, the script and the data, so the .html file can be opened
// alone, also from disk. Its Content-Security-Policy allows only the page's own inline style and
// script, so it fetches nothing.
std::string RenderRunReportHtml(const parlo::Json::JsonValue& report)
{
    // Escaping must happen before insertion: an HTML parser ends a script element at the first
    // "</script" in its text, whatever JSON quoting surrounds it.
    const std::string data = EmbeddableJson(report);
    std::string page;
    // Reserving the sum of the three lengths lets the appends below fit in one allocation.
    page.reserve(kPageStart.size() + data.size() + kPageEnd.size());
    // kPageStart ends with the opening tag of the report-data element. A browser does not run a
    // script of type application/json; the drawing script reads the element's textContent instead,
    // so the data needs no entity encoding, only the escaping done by EmbeddableJson.
    page += kPageStart;
    // The script hands this text to JSON.parse. When that throws, or gives null, an array or
    // anything but an object, the title becomes "Unreadable run report" and the main part is
    // hidden. Otherwise the header lists only fields with a value. The duration comes from Started
    // and Ended: 125 seconds shows as "2 min 5 s", and it is left out when either time is
    // unreadable or Ended comes first.
    page += data;
    // kPageEnd begins by closing the data element. Its script marks a step failed only when
    // Succeeded is exactly false, and it shows Seconds to two places. It merges Cultures and Sent
    // into one summary row per target and culture, keyed as target, a NUL character and culture.
    // An "All" totals row is added only when there are two or more rows, and non-zero Rejected and
    // Files-not-written counts are marked. Once the first draw is done, body gets data-ready.
    page += kPageEnd;
    // In the entries table, culture labels read target/culture only when the entries name more
    // than one target. Sorting by status puts rejected before changed before new, and ties keep
    // the report's order through each entry's index. Clicking the sorted column again switches
    // between ascending and descending. The fragment stores q, status, culture, overflow=1, sort
    // and dir, and values it does not know are dropped when it is read.
    return page;
}

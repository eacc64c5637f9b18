// The head's style and the body's skeleton of the page; see html_page.h.
#include "html_page.h"

namespace trace_tools {

// The content security policy allows the page's own inline script and style
// and nothing else: no network, no other file.
const char kPageHead[] = R"HTML(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width">
<style>
body{font:13px/1.4 system-ui,sans-serif;margin:16px 20px;color:#222}
h1{font-size:17px;margin:0 0 8px}h2{font-size:15px;margin:22px 0 6px}
.facts{border-collapse:collapse;font-size:12px}.facts td,.facts th{padding:2px 10px 2px 0;border-bottom:1px solid #eee;text-align:left;white-space:nowrap}
#legend{display:flex;flex-wrap:wrap;gap:4px 18px;margin:8px 0}#legend span{display:inline-flex;align-items:center;gap:5px}
.bar{display:flex;flex-wrap:wrap;gap:6px 12px;align-items:center;margin:4px 0}.hint{color:#666}
#cursor{height:18px;line-height:18px;white-space:nowrap;overflow:hidden;font-variant-numeric:tabular-nums}
#tlwrap,#mapwrap{border:1px solid #ddd;background:#fcfcfc}canvas{display:block}#timeline{cursor:crosshair}
#detail{white-space:pre-wrap;background:#f6f6f6;border:1px solid #e4e4e4;padding:6px 8px;min-height:1.4em;margin:6px 0;font:12px/1.4 ui-monospace,monospace}
#tip{position:fixed;display:none;max-width:700px;white-space:pre-wrap;background:#fff;border:1px solid #888;box-shadow:0 2px 6px rgba(0,0,0,.2);padding:6px 8px;font:12px/1.35 ui-monospace,monospace;pointer-events:none;z-index:10}
#filters button.on{background:#0072B2;color:#fff;border-color:#0072B2}
#table{border:1px solid #ddd;font:12px ui-monospace,monospace}
.row{display:grid;grid-template-columns:9ch 10ch 17ch 14ch 25ch 12ch 8ch 15ch 12ch;height:22px;align-items:center;padding:0 6px;white-space:nowrap;overflow:hidden}
#thead .row{background:#f0f0f0;font-weight:600}
#tbody{height:396px;overflow-y:auto;position:relative}
#tbody .row{position:absolute;left:0;right:0;cursor:pointer;border-bottom:1px solid #f2f2f2;box-sizing:border-box}
#tbody .row:hover{background:#eef5fb}#tbody .row.sel{background:#dbeaf6}
#histogram svg{background:#fcfcfc;border:1px solid #ddd}.lbl{font-size:11px;fill:#444}
</style>
<title>)HTML";

// Follows the title in the page's heading, so it has to open by closing that h1. The ids tie three
// places together: the rules in kPageHead style them, the page's script fills them in, and
// renaming one here leaves the others pointing at nothing. The panels are empty because HtmlReport
// writes the trace's data after this text, and script that runs while the page is parsed can find
// only elements that already stand above it. Body and html stay open for kPageEnd. The calls table
// shows 18 rows at a time: tbody is 396px high and a row 22px.
const char kPageBody[] = R"HTML(</h1>
<div id="facts"></div>
<p id="counts"></p>
<div id="legend"></div>
<h2>Timeline per thread</h2>
<div class="bar"><button id="reset" type="button">Reset zoom</button><span class="hint">Wheel: zoom, drag: pan. Hover a mark for what happened to its call; click it to keep the text below.</span></div>
<div id="cursor"></div>
<div id="tlwrap"><canvas id="timeline"></canvas></div>
<pre id="detail"></pre>
<h2>Calls</h2>
<div class="bar" id="filters"></div>
<div id="table"><div id="thead"></div><div id="tbody"><div id="tspace"></div></div></div>
<h2>Round trips</h2><div id="histogram"></div>
<h2>Positions</h2><div id="mapwrap"><canvas id="map"></canvas></div><p id="mapnote" class="hint"></p>
<div id="tip"></div>
)HTML";

}  // namespace trace_tools

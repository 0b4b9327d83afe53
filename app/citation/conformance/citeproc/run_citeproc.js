'use strict';
// citeproc-js on CSL-JSON items, for the conformance test and the
// benchmark. Started with an argument list (never a shell string):
//
//   node run_citeproc.js conformance <style.csl> <locales dir> <items.json> <script.json>
//
// (bench/citeproc_bench.js uses its engine set-up for the benchmark.)
// items.json: an array of CSL-JSON items. script.json: an array of citation
// clusters, each an array of {"id": "12", "locator": "13"} (locator: pages).
//
// conformance prints one JSON object:
//   entries:      {id: {text, html}} — every item alone: a one-item bibliography
//   citations:    [{text, html}] — each cluster of the script, processed in
//                 sequence with its note number, so note styles give their
//                 first, subsequent and ibid forms; the last text of each
//   bibliography: [{id, text, html}] — the bibliography of the cited items, in
//                 the style's order
const fs = require('fs');
const path = require('path');
const CSL = require('citeproc');

function readJson(file) {
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

function makeEngine(styleXml, localesDir, items, format) {
  const byId = new Map(items.map((item) => [String(item.id), item]));
  const sys = {
    retrieveLocale: (lang) => {
      const file = path.join(localesDir, `locales-${lang}.xml`);
      return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : undefined;
    },
    retrieveItem: (id) => byId.get(String(id)),
  };
  const engine = new CSL.Engine(sys, styleXml, 'en-US', true);
  engine.setOutputFormat(format);
  return engine;
}

function clusterItems(cluster) {
  return cluster.map((cite) => {
    const item = { id: String(cite.id) };
    if (cite.locator) {
      item.locator = String(cite.locator);
      item.label = 'page';
    }
    return item;
  });
}

// One format: the entries alone, the clusters in sequence, the bibliography.
function runFormat(styleXml, localesDir, items, script, format) {
  const single = makeEngine(styleXml, localesDir, items, format);
  const entries = {};
  for (const item of items) {
    single.updateItems([String(item.id)]);
    const [, list] = single.makeBibliography();
    entries[String(item.id)] = list.join('');
  }

  const engine = makeEngine(styleXml, localesDir, items, format);
  const texts = new Map();
  const pre = [];
  script.forEach((cluster, n) => {
    const citation = {
      citationID: `c${n + 1}`,
      citationItems: clusterItems(cluster),
      properties: { noteIndex: n + 1 },
    };
    const [, changed] = engine.processCitationCluster(citation, pre, []);
    for (const [index, text] of changed) texts.set(index, text);
    pre.push([citation.citationID, n + 1]);
  });
  const citations = script.map((_, n) => texts.get(n));
  const [params, list] = engine.makeBibliography();
  const bibliography = list.map((text, n) => ({ id: String(params.entry_ids[n][0]), text }));
  return { entries, citations, bibliography };
}

function conformance(args) {
  const [stylePath, localesDir, itemsPath, scriptPath] = args;
  const styleXml = fs.readFileSync(stylePath, 'utf8');
  const items = readJson(itemsPath);
  const script = readJson(scriptPath);
  const text = runFormat(styleXml, localesDir, items, script, 'text');
  const html = runFormat(styleXml, localesDir, items, script, 'html');
  const out = { entries: {}, citations: [], bibliography: [] };
  for (const id of Object.keys(text.entries)) out.entries[id] = { text: text.entries[id], html: html.entries[id] };
  out.citations = text.citations.map((t, n) => ({ text: t, html: html.citations[n] }));
  out.bibliography = text.bibliography.map((e, n) => ({ id: e.id, text: e.text, html: html.bibliography[n].text }));
  process.stdout.write(JSON.stringify(out));
}

module.exports = { makeEngine, readJson };

if (require.main === module) {
  const [mode, ...rest] = process.argv.slice(2);
  if (mode === 'conformance' && rest.length === 4) {
    conformance(rest);
  } else {
    process.stderr.write('usage: run_citeproc.js conformance <style> <locales> <items> <script>\n');
    process.exit(2);
  }
}

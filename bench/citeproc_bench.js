'use strict';
// The citeproc-js side of bench/citation_bench, started by it with an
// argument list (never a shell string):
//
//   node bench/citeproc_bench.js <style.csl> <locales dir> <items.json>
//
// It prints, as JSON, the times in milliseconds: start (engine and style),
// each (every item alone: makeCitationCluster and a one-item bibliography)
// and document (every item cited once: rebuildProcessorState, the batch
// processing of the citations, and makeBibliography), with the counts of
// items that gave an output in each phase.
const path = require('path');
const fs = require('fs');
const { makeEngine, readJson } = require(path.join(__dirname, '..', 'app', 'citation', 'conformance', 'citeproc',
  'run_citeproc.js'));

function bench(args) {
  const [stylePath, localesDir, itemsPath] = args;
  const items = readJson(itemsPath);
  const ids = items.map((item) => String(item.id));
  let t = process.hrtime.bigint();
  const elapsed = () => {
    const now = process.hrtime.bigint();
    const ms = Number(now - t) / 1e6;
    t = now;
    return ms;
  };
  const styleXml = fs.readFileSync(stylePath, 'utf8');
  const single = makeEngine(styleXml, localesDir, items, 'html');
  const document = makeEngine(styleXml, localesDir, items, 'html');
  const start = elapsed();

  let eachOutputs = 0;
  for (const id of ids) {
    single.updateItems([id]);
    const citation = single.makeCitationCluster([{ id }]);
    const [, list] = single.makeBibliography();
    if (citation && list.length === 1 && list[0]) eachOutputs += 1;
  }
  const each = elapsed();

  const citations = ids.map((id, n) => ({
    citationID: `c${n + 1}`, citationItems: [{ id }], properties: { noteIndex: n + 1 },
  }));
  const built = document.rebuildProcessorState(citations, 'html', []);
  const [, list] = document.makeBibliography();
  const documentMs = elapsed();
  const documentOutputs = Math.min(built.filter((c) => c[2]).length, list.filter((e) => e).length);
  process.stdout.write(JSON.stringify({ start, each, document: documentMs, eachOutputs, documentOutputs }));
}

const args = process.argv.slice(2);
if (args.length !== 3) {
  process.stderr.write('usage: citeproc_bench.js <style> <locales> <items>\n');
  process.exit(2);
}
bench(args);

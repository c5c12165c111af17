// The Node benchmark: splitJSON and split over the real corpus, on one
// thread, beside the JavaScript PromQL parser that rule editors use today
// parsing the same queries (parse only: no canonical text, no messages, no
// dialect). Also the size of the WebAssembly module, gzipped, and the first
// call, which compiles the module.
//
//   node js/bench/bench.mjs [--rounds N] [--wasm PATH]
//
// Each figure is the best of N rounds over the whole corpus (default 7):
// the machine's other work only ever slows a round down.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { gzipSync } from 'node:zlib';
import { parser } from '@prometheus-io/lezer-promql';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const { values: opts } = parseArgs({
  options: {
    rounds: { type: 'string', default: '7' },
    wasm: { type: 'string', default: path.join(repo, 'build-js/promsplit.wasm') },
    corpus: {
      type: 'string',
      default: path.join(process.env.PROMSPLIT_CORPUS_DIR ?? path.join(repo, '../shared/corpus'), 'real_rules.jsonl'),
    },
  },
});

const queries = readFileSync(opts.corpus, 'utf8')
  .split('\n')
  .filter((line) => line !== '')
  .map((line) => JSON.parse(line).q);

// Loading the package and the first call, which compiles the module.
let start = performance.now();
const { split, splitJSON } = await import('../dist/promsplit.node.mjs');
const importMs = performance.now() - start;
start = performance.now();
split('up');
const firstCallMs = performance.now() - start;

// Queries per second of fn over the corpus, best of the rounds; a thrown
// error counts as a result (the one query the JS parser rejects, the
// library accepts, and no query throws in either here otherwise).
function measure(fn) {
  let sink = 0;
  const once = () => {
    const t0 = performance.now();
    for (const q of queries) {
      try {
        sink += fn(q) ? 1 : 0;
      } catch {
        sink += 2;
      }
    }
    return performance.now() - t0;
  };
  once(); // warm up: tiers up the code, fills the caches
  let best = Infinity;
  for (let i = 0; i < Number(opts.rounds); i++) best = Math.min(best, once());
  if (sink < 0) console.log(sink);
  return queries.length / (best / 1000);
}

const results = [
  ['promsplit splitJSON', measure(splitJSON)],
  ['promsplit split', measure(split)],
  ['@prometheus-io/lezer-promql parse', measure((q) => parser.parse(q))],
];
const lezer = results[2][1];
const wasm = readFileSync(opts.wasm);

console.log(`${queries.length} queries of ${path.basename(opts.corpus)}; Node ${process.version}; best of ${opts.rounds} rounds\n`);
console.log('| what | queries/s | µs/query | × the JS parser |');
console.log('|---|---:|---:|---:|');
for (const [name, qps] of results) {
  console.log(`| ${name} | ${Math.round(qps).toLocaleString('en')} | ${(1e6 / qps).toFixed(2)} | ${(qps / lezer).toFixed(1)} |`);
}
console.log(`\nWebAssembly module: ${(wasm.length / 1024).toFixed(0)} KiB, ${(gzipSync(wasm, { level: 9 }).length / 1024).toFixed(0)} KiB gzipped`);
console.log(`loading the package: ${importMs.toFixed(1)} ms; first call (compiles the module): ${firstCallMs.toFixed(1)} ms`);

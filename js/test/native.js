// The native library, run beside the WebAssembly one: the identity tests
// hold every result of one against the other.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ParseError, _factsJSON, splitJSON } from 'promsplit';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// The shared library of a native build: $PROMSPLIT_LIBRARY, else the
// checkout's build/.
export const library = process.env.PROMSPLIT_LIBRARY ?? path.join(repo, 'build/libpromsplit.so');

// The real-world corpus, kept beside the project.
export const corpusDir = process.env.PROMSPLIT_CORPUS_DIR ?? path.join(repo, '../shared/corpus');

export function readJsonLines(file) {
  return readFileSync(file, 'utf8')
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => JSON.parse(line));
}

// The native results of queries: {document} or {error} each.
export function nativeResults(queries) {
  if (!existsSync(library)) throw new Error(`no native library at ${library} (make build)`);
  const run = spawnSync('python3', [path.join(repo, 'js/test/native_split.py'), library], {
    input: queries.map((q) => JSON.stringify(q)).join('\n') + '\n',
    maxBuffer: 1 << 30,
    encoding: 'utf8',
  });
  if (run.status !== 0) throw new Error(`native_split.py failed: ${run.stderr}`);
  return run.stdout.trimEnd().split('\n').map((line) => JSON.parse(line));
}

// The native facts library beside it.
export const factsLibrary =
  process.env.PROMSPLIT_FACTS_LIBRARY ?? path.join(path.dirname(library), 'libpromsplit_facts.so');

// The native facts of queries: {facts} or {error, hint, offset} each.
export function nativeFacts(queries) {
  if (!existsSync(factsLibrary)) throw new Error(`no native library at ${factsLibrary} (make build)`);
  const run = spawnSync('python3', [path.join(repo, 'js/test/native_split.py'), '--facts', factsLibrary], {
    input: queries.map((q) => JSON.stringify(q)).join('\n') + '\n',
    maxBuffer: 1 << 30,
    encoding: 'utf8',
  });
  if (run.status !== 0) throw new Error(`native_split.py failed: ${run.stderr}`);
  return run.stdout.trimEnd().split('\n').map((line) => JSON.parse(line));
}

export function wasmFacts(query) {
  try {
    return { facts: _factsJSON(query) };
  } catch (e) {
    if (e instanceof ParseError) return { error: e.message, hint: e.hint, offset: e.offset };
    throw e;
  }
}

export function wasmResult(query) {
  try {
    return { document: splitJSON(query) };
  } catch (e) {
    if (e instanceof ParseError) return { error: e.message };
    throw e;
  }
}

// The queries whose WebAssembly result differs from the native one, with
// both results (the first few), and how many there are.
export function differences(queries) {
  const want = nativeResults(queries);
  const found = [];
  let count = 0;
  queries.forEach((query, i) => {
    const got = wasmResult(query);
    if (got.document !== want[i].document || got.error !== want[i].error) {
      if (++count <= 3) found.push({ query: query.slice(0, 200), got, want: want[i] });
    }
  });
  return { count, found };
}

// The package's entries: `require` on a Node.js without require(esm), one
// instance behind `import` and `require`, and the self-contained script
// (the module inside it, for browsers and bundlers) as a classic script.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import * as imported from 'promsplit';

const require = createRequire(import.meta.url);
const selfContained = new URL('../dist/promsplit.js', import.meta.url);
const queries = ['rate(x[5m]) > 1 and on(job) up', 'x{a="😀"} > 1 or', 'with (f(x) = x) f(1, 2)'];

// The document, or the error's message and place.
function outcome(lib, query) {
  try {
    return lib.splitJSON(query);
  } catch (e) {
    assert.ok(e instanceof lib.ParseError, e.message);
    return [e.message, e.offset, e.line, e.column, e.index];
  }
}

test('require works without require(esm), and shares the instance of import', () => {
  // Node.js 20.19 and later load ES modules from require() unless told not
  // to; Node.js 18 never does.
  const flags = process.allowedNodeEnvironmentFlags.has('--experimental-require-module')
    ? ['--no-experimental-require-module']
    : [];
  const child = spawnSync(process.execPath, [...flags, '-e', "process.stdout.write(require('promsplit').split('a > 1 or b').code)"], {
    cwd: new URL('..', import.meta.url),
    encoding: 'utf8',
    timeout: 30000,
  });
  assert.deepEqual([child.status, child.stderr, child.stdout], [0, '', '(a > 1) or b']);
  assert.equal(require('promsplit').split, imported.split);
  assert.equal(require(fileURLToPath(selfContained)).split, imported.split);
});

test('the self-contained script, as a classic script: the global promsplit, the copy inside it', () => {
  // No require, no file: what a page opened from a file has.
  const context = vm.createContext({ TextEncoder, TextDecoder, WebAssembly, atob });
  const before = Object.keys(context);
  vm.runInContext(readFileSync(selfContained, 'utf8'), context);
  assert.deepEqual(Object.keys(context), [...before, 'promsplit']);
  const lib = context.promsplit;
  for (const query of queries) assert.deepEqual(outcome(lib, query), outcome(imported, query), query);
});

test('the tarball carries the module once as a file and once packed, and stays small', () => {
  const npm = spawnSync('npm', ['pack', '--dry-run', '--json'], {
    cwd: new URL('..', import.meta.url),
    encoding: 'utf8',
    timeout: 60000,
  });
  assert.equal(npm.status, 0, npm.stderr);
  const [pack] = JSON.parse(npm.stdout);
  const big = pack.files.filter((f) => f.size > 100000).map((f) => f.path).sort();
  assert.deepEqual(big, ['dist/promsplit.js', 'dist/promsplit.wasm']);
  assert.ok(pack.size <= 350000, `${pack.size} bytes`);
});

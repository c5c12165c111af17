// splitJSON gives byte for byte the native library's document, or its
// message, for every query here: the real corpus, every string of the C++
// test tables, the peer parser's cases, the fuzzer's seeds, deep and long
// queries, and numbers in every notation.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { cppStringLiteralsUnder } from './cpp_literals.js';
import {
  corpusDir,
  differences,
  nativeFacts,
  nativeResults,
  readJsonLines,
  repo,
  wasmFacts,
  wasmResult,
} from './native.js';

const utf8 = new TextDecoder();

// Queries as JavaScript gets them: text, never with a NUL (refused before
// the library sees it).
function usable(texts) {
  return texts.filter((q) => !q.includes('\0'));
}

function assertIdentical(t, queries) {
  t.diagnostic(`${queries.length} queries`);
  const { count, found } = differences(queries);
  assert.deepEqual(found, [], `${count} of ${queries.length} queries differ`);
}

const realRules = path.join(corpusDir, 'real_rules.jsonl');
const peerCases = path.join(corpusDir, 'peer_parser_cases.jsonl');

test('every real expression', { skip: !existsSync(realRules) && `no ${realRules}` }, (t) => {
  assertIdentical(t, readJsonLines(realRules).map((row) => row.q));
});

test('every string of the C++ test tables', (t) => {
  const literals = cppStringLiteralsUnder(path.join(repo, 'tests'));
  assertIdentical(t, usable(literals.map((bytes) => utf8.decode(bytes))));
});

test('the facts, hints and places of the real expressions and the C++ test tables', (t) => {
  const literals = cppStringLiteralsUnder(path.join(repo, 'tests'));
  let queries = usable(literals.map((bytes) => utf8.decode(bytes)));
  if (existsSync(realRules)) queries = queries.concat(readJsonLines(realRules).map((row) => row.q));
  t.diagnostic(`${queries.length} queries`);
  const want = nativeFacts(queries);
  const found = [];
  queries.forEach((query, i) => {
    const got = wasmFacts(query);
    if (JSON.stringify(got) !== JSON.stringify(want[i]) && found.length < 3) {
      found.push({ query: query.slice(0, 200), got, want: want[i] });
    }
  });
  assert.deepEqual(found, []);
});

test('the peer parser cases', { skip: !existsSync(peerCases) && `no ${peerCases}` }, (t) => {
  assertIdentical(t, usable(readJsonLines(peerCases).map((row) => row.q)));
});

test('the fuzzer seeds', (t) => {
  const dir = path.join(repo, 'fuzz/corpus');
  const seeds = readdirSync(dir).map((f) => utf8.decode(readFileSync(path.join(dir, f))));
  assertIdentical(t, usable(seeds));
});

test('deep and long queries', (t) => {
  const r = (s, n) => s.repeat(n);
  const deepest = 999;
  const half = deepest >> 1;
  assertIdentical(t, [
    // The deepest nesting accepted, of each kind.
    r('(', deepest) + 'a' + r(')', deepest),
    r('-', deepest) + 'a',
    r('f(', deepest) + 'a' + r(')', deepest),
    r('2^', half) + '2',
    r('x @ (', half) + '1' + r(')', half),
    r('sum(rate(', half) + 'x[5m]' + r('))', half),
    r('with (a = ', half) + '1) a' + r(') a', half - 1),
    r('a or (', half) + 'b' + r(')', half),
    // Past the limits.
    r('(', 1 << 20),
    r('f(', 1 << 19),
    r('with (a = ', 1 << 16),
    // Long chains, and one whose document would pass 1 GiB.
    r('a+', 1 << 19) + 'a',
    r('a or ', 2000) + 'a',
    r('a or ', 100000) + 'a',
  ]);
});

// A random number in every notation the lexer knows, from a seeded
// generator: the two targets must read and write each alike.
function seeded(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let x = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    x ^= x + Math.imul(x ^ (x >>> 7), 61 | x);
    return ((x ^ (x >>> 14)) >>> 0) / 2 ** 32;
  };
}

function numberQueries(count) {
  const random = seeded(20240611);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const bits = new DataView(new ArrayBuffer(8));
  const anyDouble = () => {
    bits.setUint32(0, Math.floor(random() * 2 ** 32));
    bits.setUint32(4, Math.floor(random() * 2 ** 32));
    return Math.abs(bits.getFloat64(0));
  };
  const digits = (n) => Array.from({ length: n }, () => Math.floor(random() * 10)).join('');
  const literal = () => {
    const v = anyDouble();
    switch (Math.floor(random() * 9)) {
      case 0:
        return Number.isFinite(v) ? String(v) : pick(['Inf', 'NaN', 'inf', 'nan']);
      case 1:
        return Number.isFinite(v) ? v.toExponential(Math.floor(random() * 21)) : '1e400';
      case 2:
        return (random() * 10 ** Math.floor(random() * 30 - 10)).toFixed(Math.floor(random() * 20));
      case 3:
        return `${digits(1 + Math.floor(random() * 30))}e${Math.floor(random() * 700 - 350)}`;
      case 4:
        return `0.${digits(1 + Math.floor(random() * 800))}e${Math.floor(random() * 80 - 40)}`;
      case 5: // subnormals, and the edges of the range
        return pick(['4.9e-324', '2.4703282292062327e-324', '1.7976931348623157e308', '2e-310']) + digits(2);
      case 6: {
        const n = BigInt(Math.floor(random() * 2 ** 32)) * BigInt(Math.floor(random() * 2 ** 32));
        return pick([`0x${n.toString(16)}`, `0o${n.toString(8)}`, `0b${n.toString(2)}`, `0${n.toString(8)}`]);
      }
      case 7:
        return String(Math.floor(random() * 2e6));
      default:
        return `${digits(1 + Math.floor(random() * 17))}.${digits(Math.floor(random() * 17) + 1)}`;
    }
  };
  // Not ^ nor atan2: folding them calls the C library (see below).
  const ops = ['+', '-', '*', '/', '%', '==', '>', '<=', '== bool', 'and', 'or'];
  const queries = [];
  for (let i = 0; i < count; i++) {
    const a = literal();
    const b = literal();
    queries.push(
      pick([
        a,
        `-${a}`,
        `${a} ${pick(ops)} ${b}`,
        `(${a} ${pick(ops)} ${b}) ${pick(ops)} ${literal()}`,
        `x > ${a} or y < -${b}`,
        `x offset ${a}`,
        `topk(${a}, x) limit ${b}`,
      ]),
    );
  }
  return queries.concat(['1/3', '0.1+0.2', '1/0', '-1/0', '0/0', '0*-1', '5e-324/2', '7 % -0']);
}

test('numbers in every notation', (t) => {
  assertIdentical(t, numberQueries(20000));
});

// Folding ^ and atan2 of two numbers calls the C library's pow and atan2,
// whose last bit is the C library's: glibc's (which picks its code by
// processor) and the WebAssembly C library's differ for about one atan2 in
// eight and one pow in four thousand. They must agree to one unit in the
// last place; everything else about those queries is covered above.
test('folding ^ and atan2 agrees with the native library to the last place', () => {
  const random = seeded(7);
  const operand = () => (random() * 10 ** Math.floor(random() * 12 - 4)).toPrecision(1 + Math.floor(random() * 16));
  const queries = [];
  for (let i = 0; i < 5000; i++) queries.push(`${operand()} ${i % 2 ? '^' : 'atan2'} ${operand()}`);
  const want = nativeResults(queries);
  const bits = new BigInt64Array(2);
  const floats = new Float64Array(bits.buffer);
  const far = [];
  queries.forEach((query, i) => {
    floats[0] = Number(JSON.parse(wasmResult(query).document).code);
    floats[1] = Number(JSON.parse(want[i].document).code);
    const ulps = bits[0] > bits[1] ? bits[0] - bits[1] : bits[1] - bits[0];
    if (ulps > 1n) far.push({ query, got: floats[0], want: floats[1] });
  });
  assert.deepEqual(far.slice(0, 3), []);
});

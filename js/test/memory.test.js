// Every path gives back what it took: a million calls, splitting, failing
// in the parser, in WITH expansion and in the regexp engine, refused in
// JavaScript, and now and then a large query, leave the module's heap
// exactly as a first round of the same calls left it.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { _heapInUse, split, splitJSON } from 'promsplit';

const round = [
  'rate(x[5m]) > 1 and up',
  'sum(rate(http_requests_total{job=~"api|web", code!="200"}[5m])) by (job) / on(job) group_left x',
  'with (f(a) = rate(a[5m]) > 1) f(x) or f(y)',
  'sum(x) by (job) limit 5 > 2 unless y offset 1h30m',
  'rate(x[5m] > 1', // the parser fails
  'with (f(x) = x) f(1, 2)', // expansion fails
  'x{a=~"(("}', // the regexp engine fails
  'a\0b', // refused before the module
  42, // refused before the module
];
const large = `x{a="${'é'.repeat(300000)}"} or ${'b + '.repeat(20000)}c`;

function call(query, i) {
  try {
    return i % 2 === 0 ? splitJSON(query) : split(query);
  } catch {
    return null;
  }
}

test('a million calls keep the heap flat', () => {
  // Measured after a round of small calls each time: a large query's
  // buffers are given back at the next call.
  const runRound = (r) => round.forEach((q, i) => call(q, r + i));
  call(large, 0);
  call(large, 1);
  // Two rounds, so that each query has gone both ways (split, with the
  // facts, and splitJSON) before the heap is measured.
  runRound(0);
  runRound(1);
  const before = _heapInUse();
  const rounds = Math.ceil(1e6 / round.length);
  for (let r = 2; r <= rounds; r++) {
    if (r % 10000 === 0) call(large, r);
    runRound(r);
  }
  assert.equal(_heapInUse(), before);
});

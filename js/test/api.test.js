// The package's face: the tree split returns, the document splitJSON
// returns, and what each throws.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ParseError, split, splitJSON } from 'promsplit';

const none = { op: '', args: null };
const leaf = (code) => ({
  isBinaryOp: false,
  left: null,
  right: null,
  op: '',
  groupModifier: none,
  joinModifier: none,
  code,
});

test('split gives the tree with camelCase members', () => {
  assert.deepEqual(split('a > 1 or b'), {
    isBinaryOp: true,
    left: {
      isBinaryOp: true,
      left: leaf('a'),
      right: leaf('1'),
      op: '>',
      groupModifier: none,
      joinModifier: none,
      code: 'a > 1',
    },
    right: leaf('b'),
    op: 'or',
    groupModifier: none,
    joinModifier: none,
    code: '(a > 1) or b',
  });
  assert.deepEqual(split('up'), leaf('up'));
});

test('modifiers: the word, and the list or null', () => {
  const cases = [
    ['a == on(job, job) group_left(x) b', { op: 'on', args: ['job'] }, { op: 'group_left', args: ['x'] }],
    ['a and on() b', { op: 'on', args: null }, none],
    ['with (l = ()) a and on(l) b', { op: 'on', args: [] }, none],
    ['a unless ignoring(i) b', { op: 'ignoring', args: ['i'] }, none],
  ];
  for (const [query, group, join] of cases) {
    const tree = split(query);
    assert.deepEqual(tree.groupModifier, group, query);
    assert.deepEqual(tree.joinModifier, join, query);
  }
});

test('the tree is frozen all through', () => {
  const tree = split('a == on(job) group_left(x) b or c');
  const frozen = [tree, tree.left, tree.left.left, tree.left.groupModifier, tree.left.groupModifier.args, tree.left.joinModifier.args, tree.right.groupModifier];
  for (const part of frozen) assert.ok(Object.isFrozen(part));
  assert.throws(() => {
    tree.left.code = 'x';
  }, TypeError);
  assert.throws(() => tree.left.groupModifier.args.push('y'), TypeError);
});

test('splitJSON gives the C library document exactly', () => {
  assert.equal(
    splitJSON('a == on(job) group_left(x) b'),
    '{"is_binary_op":true,"left":{"is_binary_op":false,"left":null,"right":null,"op":"","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"a"},"right":{"is_binary_op":false,"left":null,"right":null,"op":"","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"b"},"op":"==","group_modifier":{"op":"on","args":["job"]},"join_modifier":{"op":"group_left","args":["x"]},"code":"a == on (job) group_left (x) b"}',
  );
  assert.equal(JSON.parse(splitJSON('a{job="<x>"} > 1')).left.code, 'a{job="<x>"}');
  assert.ok(splitJSON('a{job="<x>"} > 1').includes('"a{job=\\"\\u003cx\\u003e\\"}"'));
});

test('ParseError: the exact message, and where the parse stopped', () => {
  // query, message or null, offset (bytes), line, column (characters),
  // index (UTF-16 units)
  const cases = [
    ['a b', 'unparsed data left: "b"', 2, 1, 3, 2],
    ['rate(x[5m] > 1', null, 14, 1, 15, 14],
    ['sum(x)\n  by (job) (y', 'unparsed data left: "(y"', 18, 2, 12, 18],
    ['{a="é"} + $', null, 11, 1, 11, 10],
    ['{a="😀"}\n  \t b', 'unparsed data left: "b"', 15, 2, 5, 13],
    ['  ', null, 2, 1, 3, 2],
  ];
  for (const [query, message, offset, line, column, index] of cases) {
    assert.throws(
      () => split(query),
      (e) => {
        assert.ok(e instanceof ParseError && e instanceof Error, query);
        assert.equal(e.name, 'ParseError');
        if (message !== null) assert.equal(e.message, message);
        assert.deepEqual([e.offset, e.line, e.column, e.index], [offset, line, column, index], query);
        return true;
      },
    );
    assert.throws(() => splitJSON(query), ParseError);
  }
});

test('ParseError of an error with no place in the query', () => {
  for (const query of ['with (f(x) = x) f(1, 2)', 'x{a=~"("}']) {
    assert.throws(
      () => split(query),
      (e) => {
        assert.ok(e instanceof ParseError);
        assert.match(e.message, /^cannot expand WITH expressions: /);
        assert.deepEqual([e.offset, e.line, e.column, e.index], [null, null, null, null]);
        return true;
      },
    );
  }
});

test('what is not a query is refused with TypeError', () => {
  for (const value of [undefined, null, 42, new TextEncoder().encode('up'), { toString: () => 'up' }]) {
    assert.throws(() => split(value), {
      name: 'TypeError',
      code: 'ERR_INVALID_ARG_TYPE',
      message: /^query must be a string, not /,
    });
    assert.throws(() => splitJSON(value), TypeError);
  }
  // The library reads C text, which a NUL would end.
  assert.throws(() => split('up\0 or down'), {
    name: 'TypeError',
    code: 'ERR_INVALID_ARG_VALUE',
    message: 'query contains a NUL character',
  });
});

test('text crosses as UTF-8, a lone surrogate as U+FFFD', () => {
  assert.equal(split('x{a="日本 é 😀"}').code, 'x{a="日本 é 😀"}');
  assert.equal(splitJSON('x{a="\uD800"}'), splitJSON('x{a="\uFFFD"}'));
});

test('long queries, on both sides of the direct-encoding size', () => {
  // 65536 UTF-16 units are encoded into the module directly, longer queries
  // first: lengths about that, in one-, two-, three- and four-byte text.
  for (const unit of ['a', 'é', '日', '😀']) {
    for (const length of [65535, 65536, 65537, 65538, 300000]) {
      const count = Math.floor((length - 7) / unit.length);
      const query = `x{a="${unit.repeat(count)}"}`;
      assert.equal(split(query).code, query, `${unit} × ${count}`);
    }
  }
  assert.equal(split('a or b').op, 'or');
});

test('a query deeper than the engine stack left allows fails with the library message', () => {
  const r = (s, n) => s.repeat(n);
  const deep = r('sum(rate(', 499) + 'x[5m]' + r('))', 499); // accepted, nested 998 deep
  // How deep this engine lets a small function recurse, then a call from
  // four fifths of that depth, where far less stack is left than the
  // query needs.
  let depth = 0;
  const probe = (d) => {
    depth = d;
    probe(d + 1);
  };
  assert.throws(() => probe(0), RangeError);
  const splitAt = (d, target) => (d < target ? splitAt(d + 1, target) : split(deep));
  assert.throws(() => splitAt(0, Math.floor(depth * 0.8)), {
    name: 'ParseError',
    message: 'query is nested too deeply for the stack of the calling thread',
    offset: null,
  });
  // The module starts afresh: the same query from a shallow stack splits.
  assert.equal(split(deep).code, r('sum(rate(', 499) + 'x[5m]' + r('))', 499));
  assert.equal(split('a or b').op, 'or');
});

test('split is the document, renamed, for trees of every shape', () => {
  const renamed = (n) =>
    n === null
      ? null
      : {
          isBinaryOp: n.is_binary_op,
          left: renamed(n.left),
          right: renamed(n.right),
          op: n.op,
          groupModifier: n.group_modifier,
          joinModifier: n.join_modifier,
          code: n.code,
        };
  const queries = [
    'a or (b and (c unless (d > 1)))', // deep on the right
    '((a > 1 or b) and c) unless d', // deep on the left
    '(a or b) and on(x) (c unless ignoring(z) d == on(y) group_left(w) e)',
    `${'x or '.repeat(50)}(${'y and '.repeat(50)}z)`,
  ];
  for (const query of queries) {
    assert.deepEqual(split(query), renamed(JSON.parse(splitJSON(query))), query);
  }
});

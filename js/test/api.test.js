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

// The seven members of a tree, without the facts.
function members(n) {
  if (n === null) return null;
  const { kind, span, metrics, bool, ...rest } = n;
  return { ...rest, left: members(n.left), right: members(n.right) };
}

test('split gives the tree with camelCase members', () => {
  assert.deepEqual(members(split('a > 1 or b')), {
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
  assert.deepEqual(members(split('up')), leaf('up'));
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

test('ParseError of an error of expansion: the construct at fault, or no place for a limit', () => {
  const limit = 'with (f(x) = x or x) ' + 'f('.repeat(14) + `x{l="${'a'.repeat(320)}"}` + ')'.repeat(14);
  const cases = [
    ['with (f(x) = x) f(1, 2)', [16, 1, 17, 16]],
    ['x{a=~"("}', [2, 1, 3, 2]],
    [limit, [null, null, null, null]],
  ];
  for (const [query, place] of cases) {
    for (const call of [split, splitJSON]) {
      assert.throws(
        () => call(query),
        (e) => {
          assert.ok(e instanceof ParseError);
          assert.match(e.message, /^cannot expand WITH expressions: /);
          assert.deepEqual([e.offset, e.line, e.column, e.index], place, query.slice(0, 40));
          return true;
        },
      );
    }
  }
});

test('ParseError.hint: plain words beside the exact message', () => {
  for (const call of [split, splitJSON]) {
    assert.throws(() => call('sum(rate(x[5m])'), {
      hint: 'the "(" at 1:4 is never closed: the query ends before its ")"',
    });
    assert.throws(() => call('a b'), { hint: null });
  }
});

test('the facts of each node, spans in UTF-16 units', () => {
  const q = 'sum(rate(x[5m])) by (job) > bool 1 and on(job) up{job="a"}';
  const facts = (tree) => {
    const out = [];
    const todo = [tree];
    while (todo.length > 0) {
      const n = todo.pop();
      out.push([n.kind, n.span, n.metrics, n.bool]);
      if (n.isBinaryOp) todo.push(n.right, n.left);
    }
    return out;
  };
  const tree = split(q);
  assert.deepEqual(facts(tree), [
    ['logical', [0, 58], ['up', 'x'], false],
    ['comparison', [0, 34], ['x'], true],
    ['aggregation', [0, 25], ['x'], false],
    ['number', [33, 34], [], false],
    ['selector', [47, 58], ['up'], false],
  ]);
  assert.ok(Object.isFrozen(tree.span) && Object.isFrozen(tree.metrics));
  const w = 'with (f(m) = rate(m[5m])) f(x) > 1';
  assert.equal(w.slice(...split(w).left.span), 'f(x)');
  // A string slices out each node's text, astral characters and all.
  const u = 'x{a="😀é"} > 1 or "€" + "y"';
  const texts = facts(split(u)).map(([, span]) => u.slice(...span));
  assert.deepEqual(texts, [u, 'x{a="😀é"} > 1', 'x{a="😀é"}', '1', '"€" + "y"']);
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
    assert.deepEqual(members(split(query)), renamed(JSON.parse(splitJSON(query))), query);
  }
});

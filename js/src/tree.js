// The split tree as JavaScript objects: the document's members under
// camelCase names and each node's facts, every node, modifier, span and
// list frozen.

const NO_MODIFIER = Object.freeze({ op: '', args: null });

function modifier(m) {
  if (m.op === '' && m.args === null) return NO_MODIFIER;
  return Object.freeze({ op: m.op, args: m.args === null ? null : Object.freeze(m.args) });
}

// The UTF-16 index of each byte offset of the UTF-8 encoding of query, for
// the offsets asked for.
function indexesOf(query, offsets) {
  const at = new Map();
  const wanted = [...new Set(offsets)].sort((a, b) => a - b);
  let bytes = 0;
  let index = 0;
  for (const o of wanted) {
    while (bytes < o && index < query.length) {
      const c = query.codePointAt(index);
      bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
      index += c > 0xffff ? 2 : 1;
    }
    at.set(o, index);
  }
  return at;
}

// The tree of a document with the facts of its nodes (one per node, in
// pre-order) for query, whose UTF-8 encoding is `length` bytes. Built
// without recursion, children before their parents: a chain of `or` is as
// deep as it is long.
export function treeOf(document, facts, query, length) {
  const raw = [JSON.parse(document)];
  const leftAt = []; // index in raw of each node's left child (its right follows), or -1
  for (let i = 0; i < raw.length; i++) {
    const n = raw[i];
    if (n.is_binary_op) {
      leftAt.push(raw.length);
      raw.push(n.left, n.right);
    } else {
      leftAt.push(-1);
    }
  }
  // raw lists a node's children after it, side by side; the facts come in
  // pre-order, a node's left subtree before its right.
  if (facts.length !== raw.length) throw new Error('promsplit: the facts do not match the tree');
  const order = new Array(raw.length);
  const todo = [0];
  for (let next = 0; todo.length > 0; next++) {
    const i = todo.pop();
    order[i] = next;
    if (leftAt[i] >= 0) todo.push(leftAt[i] + 1, leftAt[i]);
  }
  // A query of nothing but ASCII has a unit for each byte: its spans are
  // the library's as they are.
  const ascii = length === query.length;
  const index = ascii ? null : indexesOf(query, facts.flatMap((f) => f.span));
  const built = new Array(raw.length);
  for (let i = raw.length - 1; i >= 0; i--) {
    const n = raw[i];
    const k = leftAt[i];
    const f = facts[order[i]];
    built[i] = Object.freeze({
      isBinaryOp: n.is_binary_op,
      left: k < 0 ? null : built[k],
      right: k < 0 ? null : built[k + 1],
      op: n.op,
      groupModifier: modifier(n.group_modifier),
      joinModifier: modifier(n.join_modifier),
      code: n.code,
      kind: f.kind,
      span: Object.freeze(ascii ? f.span : [index.get(f.span[0]), index.get(f.span[1])]),
      metrics: Object.freeze(f.metrics),
      bool: f.bool,
    });
  }
  return built[0];
}

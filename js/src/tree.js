// The split tree as JavaScript objects: the document's members under
// camelCase names, every node, modifier and label list frozen.

const NO_MODIFIER = Object.freeze({ op: '', args: null });

function modifier(m) {
  if (m.op === '' && m.args === null) return NO_MODIFIER;
  return Object.freeze({ op: m.op, args: m.args === null ? null : Object.freeze(m.args) });
}

// The tree of a document. Built without recursion, children before their
// parents: a chain of `or` is as deep as it is long.
export function treeOf(document) {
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
  const built = new Array(raw.length);
  for (let i = raw.length - 1; i >= 0; i--) {
    const n = raw[i];
    const k = leftAt[i];
    built[i] = Object.freeze({
      isBinaryOp: n.is_binary_op,
      left: k < 0 ? null : built[k],
      right: k < 0 ? null : built[k + 1],
      op: n.op,
      groupModifier: modifier(n.group_modifier),
      joinModifier: modifier(n.join_modifier),
      code: n.code,
    });
  }
  return built[0];
}

// What a split node's operator does for an alert, in a few words: the
// alert fires for every series that the whole expression leaves.

const logical = {
  and: 'Gate: keeps the left side’s series that have a match on the right',
  or: 'Either: the left side’s series, and the right side’s that match none of them',
  unless: 'Suppression: keeps the left side’s series that have no match on the right',
};

const comparisons = {
  '==': 'equal to',
  '!=': 'not equal to',
  '>': 'above',
  '<': 'below',
  '>=': 'at or above',
  '<=': 'at or below',
};

export const logicalOps = new Set(Object.keys(logical));

// The operator with its modifiers, as the canonical text writes it.
export function stepText(node) {
  const words = [node.op];
  if (node.bool) words.push('bool');
  for (const m of [node.groupModifier, node.joinModifier]) {
    if (m.op !== '') words.push(`${m.op} (${(m.args ?? []).join(', ')})`);
  }
  return words.join(' ');
}

function matching(node) {
  const { op, args } = node.groupModifier;
  const labels = (args ?? []).join(', ');
  if (op === 'on') return labels === '' ? 'matched on no labels: any series matches' : `matched on ${labels} only`;
  if (op === 'ignoring') return labels === '' ? 'matched on all labels' : `matched on all labels but ${labels}`;
  return 'matched on all labels';
}

function joining(node) {
  const { op, args } = node.joinModifier;
  if (op === '') return '';
  const copied = args && args.length > 0 ? `, copying ${args.join(', ')} from the ${op === 'group_left' ? 'right' : 'left'}` : '';
  return op === 'group_left'
    ? `; many-to-one: several left series may match one right series${copied}`
    : `; one-to-many: one left series may match several right series${copied}`;
}

// The note of a split node; '' for a leaf.
export function noteOf(node) {
  if (!node.isBinaryOp) return '';
  if (logicalOps.has(node.op)) return `${logical[node.op]}, ${matching(node)}.`;
  const than = comparisons[node.op] ?? node.op;
  const what = node.bool
    ? `Gives 1 or 0 for every series (${than} the right side or not) and drops none: as an alert it always fires`
    : `Threshold: keeps the series whose value is ${than} ${/^[-+]?(?:[0-9.]|inf|nan)/i.test(node.right.code) ? node.right.code : 'the right side'}`;
  const sides = node.left.isBinaryOp || node.right.isBinaryOp || !node.groupModifier.op ? '' : `, ${matching(node)}`;
  return `${what}${sides}${joining(node)}.`;
}

// The kind of a node: the library's when it gives one, else what the
// split tree itself tells (a split node's operator class).
export function kindOf(node) {
  if (typeof node.kind === 'string') return node.kind;
  if (!node.isBinaryOp) return '';
  return logicalOps.has(node.op) ? 'logical' : 'comparison';
}

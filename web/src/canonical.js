// The canonical text broken before each logical operator, each line
// indented by how deep its operator sits: the same text, white space
// aside, so it still reads back as the same query.
import { logicalOps, stepText } from './notes.js';

// Where a child's text sits in its parent's: wrapped in parentheses or not.
function part(code, child, atStart) {
  const wrapped = `(${child.code})`;
  if (atStart ? code.startsWith(wrapped) : code.endsWith(wrapped)) return wrapped;
  if (atStart ? code.startsWith(child.code) : code.endsWith(child.code)) return child.code;
  return null;
}

// The lines of root's code, or null when its text is not laid out as the
// split tree says (then the caller shows it whole). limit bounds the work
// on huge trees.
export function brokenLines(root, limit = 2000) {
  const breaks = []; // [offset, depth]: a line starts at offset, indented depth
  const stack = [[root, 0, 0]]; // node, offset of its code in root.code, depth
  let seen = 0;
  while (stack.length > 0) {
    const [node, at, depth] = stack.pop();
    // Comparisons are not broken: both their operands are leaves.
    if (!node.isBinaryOp || !logicalOps.has(node.op)) continue;
    if (++seen > limit) return null;
    const code = node.code;
    const left = part(code, node.left, true);
    const right = part(code, node.right, false);
    const middle = ` ${stepText(node)} `;
    if (left === null || right === null || left.length + middle.length + right.length !== code.length) return null;
    if (code.slice(left.length, left.length + middle.length) !== middle) return null;
    const leftAt = at + (left === node.left.code ? 0 : 1);
    const rightAt = at + left.length + middle.length + (right === node.right.code ? 0 : 1);
    breaks.push([at + left.length + 1, depth]);
    // A chain of one step stays at one depth.
    const leftDepth = node.left.isBinaryOp && node.left.op === node.op ? depth : depth + 1;
    stack.push([node.left, leftAt, leftDepth], [node.right, rightAt, depth + 1]);
  }
  breaks.sort((a, b) => a[0] - b[0]);
  const lines = [];
  let from = 0;
  let indent = 0;
  for (const [offset, depth] of breaks) {
    lines.push('  '.repeat(indent) + root.code.slice(from, offset - 1));
    from = offset;
    indent = depth;
  }
  lines.push('  '.repeat(indent) + root.code.slice(from));
  return lines;
}

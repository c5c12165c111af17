// The split tree as an ARIA tree of nested lists: each split node its
// operator, modifiers, kind and note, each leaf its code, wrapped at
// sensible points. A chain of one logical step (a or b or c) is one node
// with all its operands. Every drawn node carries its canonical text in
// data-code. The same lists are laid out as a tree growing to the right
// where there is room, and as an indented outline where there is not.
import { kindOf, logicalOps, noteOf, stepText } from './notes.js';

function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// The operands of a split node: for a logical step, those of the whole
// chain of the same step down its left side, in the order written.
export function operands(node) {
  if (!logicalOps.has(node.op)) return [node.left, node.right];
  const step = stepText(node);
  const rights = [node.right];
  let n = node.left;
  while (n.isBinaryOp && stepText(n) === step) {
    rights.push(n.right);
    n = n.left;
  }
  rights.push(n);
  return rights.reverse();
}

// Code with a place to break after each comma and opening parenthesis and
// before each brace and bracket, so that a long selector wraps between its
// parts and a range [5m] stays whole.
function wrappable(code) {
  const box = el('code');
  for (const piece of code.split(/(?<=[,(])|(?=[{[])/)) {
    if (box.childNodes.length > 0) box.append(el('wbr'));
    box.append(piece);
  }
  return box;
}

function copyButton(label) {
  const b = el('button', 'copy', 'Copy');
  b.type = 'button';
  b.tabIndex = -1; // the tree is one tab stop; C copies from the keyboard
  b.setAttribute('aria-label', label);
  return b;
}

function metricsLine(node) {
  if (!Array.isArray(node.metrics) || node.metrics.length === 0) return null;
  const line = el('p', 'metrics');
  line.append(el('span', 'what', node.metrics.length === 1 ? 'metric ' : 'metrics '), node.metrics.join(', '));
  return line;
}

// The box of one node; the place for explain results is its .result.
function nodeBox(node, count) {
  const box = el('div', node.isBinaryOp ? 'node op' : 'node leaf');
  box.dataset.code = node.code;
  const head = el('div', 'head');
  const kind = kindOf(node);
  if (node.isBinaryOp) {
    head.append(el('span', 'operator', stepText(node)));
    if (count > 2) head.append(el('span', 'count', `${count} operands`));
  } else {
    head.append(wrappable(node.code));
    box.style.setProperty('--chars', String(Math.min(node.code.length, 24)));
  }
  if (kind) head.append(el('span', 'kind', kind));
  box.append(head);
  const note = noteOf(node);
  if (note) box.append(el('p', 'note', note));
  const metrics = metricsLine(node);
  if (metrics) box.append(metrics);
  box.append(el('div', 'result'));
  return box;
}

// Draws root into the list element tree, at most maxNodes nodes (a chain
// of `or` can be thousands long); returns the nodes drawn by their boxes.
// Each list item holds the node's box, which is the tree item, and the list
// of its operands, which the box owns: so the item's name is its box's
// text, not its whole subtree's. Built with an explicit stack: trees may be
// deep.
export function drawTree(tree, root, maxNodes) {
  const nodes = new Map();
  tree.replaceChildren();
  let budget = maxNodes;
  let groups = 0;
  const stack = [[root, tree, 1]];
  while (stack.length > 0) {
    const [node, parent, level, marker] = stack.pop();
    if (node === null) {
      parent.append(marker);
      continue;
    }
    const li = el('li', node.isBinaryOp ? 'item split' : 'item leaf');
    li.setAttribute('role', 'none');
    const parts = node.isBinaryOp ? operands(node) : [];
    const box = nodeBox(node, parts.length);
    box.setAttribute('role', 'treeitem');
    box.setAttribute('aria-level', String(level));
    box.tabIndex = -1;
    const cell = el('div', 'cell');
    box.append(copyButton(`Copy the code of this ${node.isBinaryOp ? node.op : 'part'}`));
    cell.append(box);
    li.append(cell);
    parent.append(li);
    nodes.set(box, node);
    if (parts.length === 0) continue;
    const group = el('ul');
    group.setAttribute('role', 'group');
    group.id = `operands-${++groups}`;
    box.setAttribute('aria-owns', group.id);
    box.setAttribute('aria-expanded', 'true');
    li.append(group);
    const shown = Math.max(0, Math.min(parts.length, budget));
    budget -= shown;
    if (shown < parts.length) {
      // Not a node of the tree: no data-code.
      const more = el('li', 'item more');
      more.setAttribute('role', 'none');
      const note = el('div', 'node more', `… ${parts.length - shown} more not drawn`);
      note.setAttribute('role', 'treeitem');
      note.setAttribute('aria-level', String(level + 1));
      note.tabIndex = -1;
      more.append(note);
      stack.push([null, group, 0, more]); // popped after the operands drawn
    }
    for (let i = shown - 1; i >= 0; i--) stack.push([parts[i], group, level + 1]);
  }
  tree.querySelector('[role="treeitem"]')?.setAttribute('tabindex', '0');
  return nodes;
}

// Keyboard and pointer: one tab stop for the tree (the focused item keeps
// tabindex 0), the arrow keys move as in a file tree, Home and End go to
// the first and last item, C or Enter copies the item's code. onActive gets
// the item whose node is hovered or focused (null when none).
export function attachTreeKeys(tree, { onCopy, onActive }) {
  const items = () => Array.from(tree.querySelectorAll('[role="treeitem"]'));
  const itemOf = (target) => target?.closest?.('[role="treeitem"]') ?? null;
  function focus(item) {
    if (!item) return;
    for (const i of tree.querySelectorAll('[role="treeitem"][tabindex="0"]')) i.tabIndex = -1;
    item.tabIndex = 0;
    item.focus();
    item.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }
  tree.addEventListener('keydown', (e) => {
    const item = itemOf(e.target);
    if (!item || e.altKey || e.ctrlKey || e.metaKey) return;
    const all = items();
    const at = all.indexOf(item);
    let next = null;
    switch (e.key) {
      case 'ArrowDown': next = all[at + 1]; break;
      case 'ArrowUp': next = all[at - 1]; break;
      case 'ArrowRight': next = item.closest('li').querySelector(':scope > ul [role="treeitem"]'); break;
      case 'ArrowLeft': next = item.closest('ul[role="group"]')?.parentElement.querySelector(':scope > .cell > [role="treeitem"]'); break;
      case 'Home': next = all[0]; break;
      case 'End': next = all[all.length - 1]; break;
      case 'Enter':
      case 'c':
      case 'C':
        if (item.dataset.code !== undefined) onCopy(item);
        e.preventDefault();
        return;
      default:
        return;
    }
    e.preventDefault();
    focus(next);
  });
  tree.addEventListener('click', (e) => {
    const button = e.target.closest('button.copy');
    const item = itemOf(e.target);
    if (button) onCopy(item);
    if (item) focus(item);
  });
  let hovered = null;
  tree.addEventListener('mouseover', (e) => {
    const box = e.target.closest('.cell')?.querySelector('[data-code]') ?? null;
    if (box === hovered) return;
    hovered = box;
    onActive(box ?? itemOf(document.activeElement));
  });
  tree.addEventListener('mouseleave', () => {
    hovered = null;
    onActive(itemOf(document.activeElement));
  });
  tree.addEventListener('focusin', (e) => onActive(itemOf(e.target)));
  tree.addEventListener('focusout', (e) => {
    if (!tree.contains(e.relatedTarget)) onActive(hovered);
  });
}

// The tree layout where every level and leaf has room (leaves have a least
// width in the style sheet, so a tree without room overflows), else the
// outline, which is also the layout of narrow screens.
export function chooseLayout(tree, narrow) {
  tree.classList.toggle('wide', !narrow);
  tree.classList.toggle('outline', narrow);
  if (!narrow && tree.scrollWidth > tree.clientWidth + 1) tree.classList.replace('wide', 'outline');
}

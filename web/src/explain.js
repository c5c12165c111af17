// Explaining a query on a server: each node's result on its box in the
// tree (its series, or the server's refusal; over a range, a small chart of
// the series at each step) and the verdict in the summary. Offered when the
// library has explain(): the page shows its server field only then.

export function explainOf(lib) {
  return typeof lib.explain === 'function' ? lib.explain : null;
}

// The results of an explained tree by node code.
function resultsByCode(tree) {
  const results = new Map();
  const stack = [tree];
  while (stack.length > 0) {
    const n = stack.pop();
    if (n.result) results.set(n.code, n.result);
    if (n.isBinaryOp) stack.push(n.left, n.right);
  }
  return results;
}

const svgNS = 'http://www.w3.org/2000/svg';

// A line of counts, 100 by 20, scaled to its largest.
function chart(counts) {
  const svg = document.createElementNS(svgNS, 'svg');
  svg.setAttribute('viewBox', '0 0 100 20');
  svg.setAttribute('preserveAspectRatio', 'none');
  svg.setAttribute('class', 'chart');
  svg.setAttribute('role', 'img');
  const top = Math.max(1, ...counts);
  svg.setAttribute('aria-label', `series at each step: ${counts.join(', ')}`);
  const step = 100 / (counts.length - 1);
  const line = document.createElementNS(svgNS, 'polyline');
  line.setAttribute('points', counts.map((c, i) => `${(i * step).toFixed(2)},${(19 - (18 * c) / top).toFixed(2)}`).join(' '));
  svg.append(line);
  return svg;
}

// Puts each result into its node's .result slot, or clears them all for
// null.
export function showResults(treeElement, explained) {
  const results = explained ? resultsByCode(explained.tree) : new Map();
  for (const box of treeElement.querySelectorAll('[data-code]')) {
    const slot = box.querySelector('.result');
    const r = results.get(box.dataset.code);
    slot.replaceChildren();
    if (!r) continue;
    const badge = document.createElement('span');
    badge.className = r.error ? 'badge refused' : r.series > 0 ? 'badge some' : 'badge none';
    badge.textContent = r.error ? `server: ${r.error}` : `${r.series} series`;
    slot.append(badge);
    if (Array.isArray(r.steps) && r.steps.length > 1) slot.append(chart(r.steps));
  }
}

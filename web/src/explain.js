// Explaining a query against a server: each node's result on its box in the
// tree, a count of series, or the server's refusal, and in range mode a
// small chart of the count over the range. Available when the library
// offers explain(); the page shows its server field only then.

export function explainOf(lib) {
  return typeof lib.explain === 'function' ? lib.explain : null;
}

// The results of an explained tree by node code: each node of it may carry
// result = { series } | { error } | { series, counts: [n, ...] }.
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
  svg.setAttribute('class', 'chart');
  svg.setAttribute('role', 'img');
  const top = Math.max(1, ...counts);
  svg.setAttribute('aria-label', `series over the range: from ${counts[0]} to ${counts[counts.length - 1]}, at most ${top}`);
  const step = counts.length > 1 ? 100 / (counts.length - 1) : 0;
  const line = document.createElementNS(svgNS, 'polyline');
  line.setAttribute('points', counts.map((c, i) => `${(i * step).toFixed(2)},${(19 - (18 * c) / top).toFixed(2)}`).join(' '));
  svg.append(line);
  return svg;
}

// Puts each result into its node's .result slot; clears the others.
export function showResults(treeElement, explained) {
  const results = explained ? resultsByCode(explained) : new Map();
  for (const box of treeElement.querySelectorAll('[data-code]')) {
    const slot = box.querySelector('.result');
    const r = results.get(box.dataset.code);
    slot.replaceChildren();
    if (!r) continue;
    const badge = document.createElement('span');
    badge.className = r.error ? 'badge refused' : r.series > 0 ? 'badge some' : 'badge none';
    badge.textContent = r.error ? `server: ${r.error}` : `${r.series} series`;
    slot.append(badge);
    if (Array.isArray(r.counts) && r.counts.length > 1) slot.append(chart(r.counts));
  }
}

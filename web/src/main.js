// The explainer: splits the editor's text on every change and draws the
// canonical text, the tree and the document, or the error with a caret under
// where the parse stopped; keeps the query (and the server to explain it on)
// in the address.
// A classic script over the global `promsplit` of the package's
// self-contained script, so that the page also works opened from a file.
import { brokenLines } from './canonical.js';
import { copy } from './copy.js';
import { createEditor } from './editor.js';
import { explainOf, showResults } from './explain.js';
import { readHash, writeHash } from './hash.js';
import { attachTreeKeys, chooseLayout, drawTree, operands } from './tree.js';

const lib = globalThis.promsplit;
const $ = (id) => document.getElementById(id);

// A tree larger than this is drawn only in part: a chain of `or` may be
// thousands long.
const maxNodes = 400;
const narrowScreen = matchMedia('(max-width: 720px)');

const summary = $('summary');
const tree = $('tree');
let shown = null; // { text, root, document } of the tree on the page
let nodes = new Map(); // node box → node

function show(id, visible) {
  $(id).hidden = !visible;
}

// A short sentence for the live region: what the split gave, not the tree.
function summarize(root) {
  if (!root.isBinaryOp) return 'One part: the query is not split.';
  let splits = 0;
  let leaves = 0;
  const stack = [root];
  while (stack.length > 0 && splits + leaves <= 100000) {
    const n = stack.pop();
    if (n.isBinaryOp) {
      splits++;
      stack.push(n.left, n.right);
    } else {
      leaves++;
    }
  }
  const top = `${root.op} of ${operands(root).length}`;
  return `Split into ${leaves} parts at ${splits} operator${splits === 1 ? '' : 's'}; at the top: ${top}.`;
}

function showTree(text, root) {
  shown = { text, root };
  show('error', false);
  const lines = brokenLines(root);
  $('code').textContent = lines === null ? root.code : lines.join('\n');
  nodes = drawTree(tree, root, maxNodes);
  showDocument();
  for (const id of ['canonical', 'tree-box', 'json']) show(id, true);
  chooseLayout(tree, narrowScreen.matches);
  summary.textContent = summarize(root);
  runExplain();
}

// The library's document, made when it is asked for: a chain of thousands
// of terms has one of many megabytes.
function documentOf(state) {
  state.document ??= lib.splitJSON(state.text);
  return state.document;
}

const maxShownDocument = 1 << 20;

function showDocument() {
  const pre = $('document');
  if (!$('json').open || !shown) {
    pre.textContent = '';
    return;
  }
  const doc = documentOf(shown);
  pre.textContent =
    doc.length <= maxShownDocument
      ? JSON.stringify(JSON.parse(doc), null, 2)
      : `The document has ${doc.length.toLocaleString('en')} bytes: too many to show here; Copy copies it.`;
}

// The message, a hint when the library gives one, and the line where the
// parse stopped with a caret under its column; only the message for an
// error that has no place.
function showError(text, e) {
  stopExplain();
  shown = null;
  nodes = new Map();
  for (const id of ['canonical', 'tree-box', 'json']) show(id, false);
  tree.replaceChildren();
  show('error', true);
  $('message').textContent = e.message;
  $('hint').textContent = e.hint ?? '';
  show('hint', Boolean(e.hint));
  const excerpt = $('excerpt');
  if (e.line === null || e.line === undefined) {
    excerpt.hidden = true;
    summary.textContent = 'Not a query: the error has no place in the text.';
    return;
  }
  const line = text.split('\n')[e.line - 1];
  // Columns count characters; the caret line repeats the line's tabs so
  // that it lines up however wide a tab is drawn.
  const before = Array.from(line).slice(0, e.column - 1);
  const pad = before.map((c) => (c === '\t' ? '\t' : ' ')).join('');
  const span = (className, t) => Object.assign(document.createElement('span'), { className, textContent: t });
  excerpt.replaceChildren(span('where', `line ${e.line}, column ${e.column}`), '\n', span('line', line), '\n', span('caret', `${pad}^`));
  excerpt.hidden = false;
  summary.textContent = `Not a query: the parse stopped at line ${e.line}, column ${e.column}.`;
}

function settings(query) {
  return { query, server: $('server').value.trim(), range: $('range').value };
}

function update(text) {
  writeHash(settings(text));
  if (text.trim() === '') {
    stopExplain();
    shown = null;
    for (const id of ['canonical', 'tree-box', 'json', 'error']) show(id, false);
    tree.replaceChildren();
    summary.textContent = '';
    return;
  }
  try {
    showTree(text, lib.split(text));
  } catch (e) {
    showError(text, e instanceof lib.ParseError ? e : { message: String(e.message), line: null });
  }
}

// Explaining on the server, when the library can and one is named: the
// run of an older text or setting is stopped.
const explain = explainOf(lib);
let explainRun = null;
function stopExplain() {
  explainRun?.abort();
  explainRun = null;
}

async function runExplain() {
  stopExplain();
  const server = $('server').value.trim();
  if (!explain || !shown || server === '') {
    showResults(tree, null);
    return;
  }
  const run = (explainRun = new AbortController());
  const range = $('range').value;
  const options = range === '' ? { signal: run.signal } : { range, step: rangeStep[range], signal: run.signal };
  const base = summary.textContent;
  try {
    const explained = await explain(shown.text, server, options);
    if (run.signal.aborted) return;
    showResults(tree, explained);
    summary.textContent = `${base} On the server: ${explained.verdict}.`;
  } catch (e) {
    if (!run.signal.aborted) summary.textContent = `${base} The server was not asked: ${e.message}`;
  }
}

// The step of each range the page offers: some sixty points a chart.
const rangeStep = { '1h': '1m', '6h': '5m', '1d': '30m' };

// Updates wait for the next frame, so that a burst of keystrokes costs one.
let pending = false;
function schedule() {
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => {
    pending = false;
    update(editor.text);
  });
}

const initial = readHash();
const firstExample = document.querySelector('#examples button').dataset.query;
$('server').value = initial.server;
if (initial.range in rangeStep) $('range').value = initial.range;
show('server-row', explain !== null);

const editor = createEditor($('editor'), lib, {
  text: initial.query ?? firstExample,
  labelId: 'query-label',
  onChange: schedule,
});

// The label named the textarea the editor replaced.
$('query-label').removeAttribute('for');
$('query-label').addEventListener('click', () => editor.focus());

// Hovering or focusing a node marks its span in the query, when the
// library tells spans and the text is the one split.
function onActive(box) {
  for (const b of tree.querySelectorAll('.node.active')) b.classList.remove('active');
  if (!box) {
    editor.mark(null);
    return;
  }
  box.classList.add('active');
  const node = nodes.get(box);
  const span = node?.span;
  editor.mark(Array.isArray(span) && shown && editor.text === shown.text ? span : null);
}

attachTreeKeys(tree, {
  onCopy: (box) => copy(box.dataset.code, box.querySelector('button.copy'), summary, 'the part’s code'),
  onActive,
});

$('copy-code').addEventListener('click', (e) => shown && copy(shown.root.code, e.currentTarget, summary, 'the canonical text'));
$('copy-json').addEventListener('click', (e) => shown && copy(documentOf(shown), e.currentTarget, summary, 'the JSON document'));
$('json').addEventListener('toggle', showDocument);
$('share').addEventListener('click', (e) => copy(location.href, e.currentTarget, summary, 'the link'));
for (const id of ['server', 'range']) {
  $(id).addEventListener('change', () => {
    writeHash(settings(editor.text));
    runExplain();
  });
}

for (const button of document.querySelectorAll('#examples button')) {
  button.addEventListener('click', () => {
    editor.text = button.dataset.query;
    update(editor.text);
    editor.focus();
  });
}

// A link pasted into the address bar of an open page.
addEventListener('hashchange', () => {
  const { query, server, range } = readHash();
  $('server').value = server;
  $('range').value = range in rangeStep ? range : '';
  if (query !== null && query !== editor.text) editor.text = query;
});

narrowScreen.addEventListener('change', () => chooseLayout(tree, narrowScreen.matches));
addEventListener('resize', () => shown && chooseLayout(tree, narrowScreen.matches));

update(editor.text);

// The explainer: splits the query box's text on every change and draws the
// tree, or the error with a caret under where the parse stopped. A classic
// script over the global `promsplit`, so that the page also works opened
// from a file, where browsers load no ES module.
'use strict';

(function () {
  const query = document.getElementById('query');
  const code = document.getElementById('code');
  const tree = document.getElementById('tree');
  const errorBox = document.getElementById('error');
  const message = document.getElementById('message');
  const excerpt = document.getElementById('excerpt');

  // A tree larger than this is drawn only down to it: a long chain of `or`
  // is as deep as it is long.
  const maxNodes = 400;

  function el(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function modifierText(m) {
    return m.op === '' ? '' : `${m.op} (${(m.args || []).join(', ')})`;
  }

  // One node and its children: <li><div class="node">…</div><ul>…</ul></li>.
  function draw(node, budget) {
    const li = el('li');
    if (!node.isBinaryOp) {
      const box = el('div', 'node leaf');
      box.append(el('code', null, node.code));
      li.append(box);
      return li;
    }
    const box = el('div', 'node op');
    box.title = node.code;
    box.append(el('span', 'operator', node.op));
    for (const m of [node.groupModifier, node.joinModifier]) {
      const text = modifierText(m);
      if (text) box.append(el('span', 'modifier', text));
    }
    li.append(box);
    const children = el('ul');
    for (const child of [node.left, node.right]) {
      if (budget.left-- > 0) {
        children.append(draw(child, budget));
      } else {
        const more = el('li');
        more.append(el('div', 'node more', '…'));
        children.append(more);
      }
    }
    li.append(children);
    return li;
  }

  function showTree(root) {
    errorBox.hidden = true;
    code.textContent = root.code;
    code.hidden = false;
    const top = el('ul', 'tree');
    top.append(draw(root, { left: maxNodes }));
    tree.replaceChildren(top);
  }

  // The message, and the line where the parse stopped with a caret under
  // its column; only the message for an error that has no place.
  function showError(text, e) {
    code.hidden = true;
    code.textContent = '';
    tree.replaceChildren();
    errorBox.hidden = false;
    message.textContent = e.message;
    if (e.line === null) {
      excerpt.hidden = true;
      return;
    }
    const line = text.split('\n')[e.line - 1];
    // Columns count characters; the caret line repeats the line's tabs so
    // that it lines up however wide a tab is drawn.
    const before = Array.from(line).slice(0, e.column - 1);
    const pad = before.map((c) => (c === '\t' ? '\t' : ' ')).join('');
    excerpt.replaceChildren(
      el('span', 'where', `line ${e.line}, column ${e.column}`),
      '\n',
      el('span', 'line', line),
      '\n',
      el('span', 'caret', `${pad}^`),
    );
    excerpt.hidden = false;
  }

  function update() {
    const text = query.value;
    if (text.trim() === '') {
      code.hidden = true;
      code.textContent = '';
      errorBox.hidden = true;
      tree.replaceChildren();
      return;
    }
    try {
      showTree(promsplit.split(text));
    } catch (e) {
      if (e instanceof promsplit.ParseError) {
        showError(text, e);
      } else {
        showError(text, { message: String(e.message), line: null });
      }
    }
  }

  let pending = false;
  query.addEventListener('input', () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      update();
    });
  });

  for (const button of document.querySelectorAll('#examples button')) {
    button.addEventListener('click', () => {
      query.value = button.dataset.query;
      update();
      query.focus();
    });
  }

  query.value = document.querySelector('#examples button').dataset.query;
  update();
})();

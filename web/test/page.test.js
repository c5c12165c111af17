// The explainer page in headless Chromium (Debian's, driven by
// playwright-core, which downloads no browser): typing draws the tree,
// an error gets a caret under where the parse stopped, the examples work,
// and the page needs nothing but its own files, from a file or a server.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const screenshots = process.env.SCREENSHOT_DIR ?? path.join(web, '../build-js');
const browserPath = process.env.CHROMIUM ?? '/usr/bin/chromium';
const pageUrl = pathToFileURL(path.join(web, 'index.html')).href;

let profile;
let context;

before(async () => {
  profile = await mkdtemp(path.join(os.tmpdir(), 'promsplit-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    headless: true,
    viewport: { width: 1200, height: 760 },
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
});

after(async () => {
  await context?.close();
  await rm(profile, { recursive: true, force: true });
});

// A page at url whose requests must stay on the page's own origin; returns
// the page and the lists of requests refused and of console errors.
async function open(url) {
  const page = await context.newPage();
  const refused = [];
  const errors = [];
  const origin = new URL(url).origin;
  await page.route('**/*', (route) => {
    const u = new URL(route.request().url());
    if (u.protocol === 'file:' || u.origin === origin) return route.continue();
    refused.push(u.href);
    return route.abort();
  });
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  return { page, refused, errors };
}

async function typeQuery(page, text) {
  await page.fill('#query', '');
  await page.type('#query', text);
}

// The drawn nodes in document order (a node before its children): the
// operator with its modifiers, or the leaf's code.
function drawnNodes(page) {
  return page.$$eval('#tree .node', (nodes) =>
    nodes.map((n) =>
      n.classList.contains('leaf')
        ? ['leaf', n.textContent]
        : ['op', ...Array.from(n.children, (c) => c.textContent)],
    ),
  );
}

test('typing draws the split tree, with the canonical text on top', async (t) => {
  const { page, refused, errors } = await open(pageUrl);
  const loaded = await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd);
  t.diagnostic(`loaded from a file in ${Math.round(loaded)} ms`);

  await typeQuery(page, 'a>1   OR b');
  await page.waitForFunction(() => document.querySelector('#code').textContent === '(a > 1) or b');
  assert.deepEqual(await drawnNodes(page), [
    ['op', 'or'],
    ['op', '>'],
    ['leaf', 'a'],
    ['leaf', '1'],
    ['leaf', 'b'],
  ]);

  await typeQuery(page, 'a == on(job) group_left(x) b');
  await page.waitForFunction(
    () => document.querySelector('#code').textContent === 'a == on (job) group_left (x) b',
  );
  assert.deepEqual(await drawnNodes(page), [
    ['op', '==', 'on (job)', 'group_left (x)'],
    ['leaf', 'a'],
    ['leaf', 'b'],
  ]);
  assert.deepEqual([refused, errors], [[], []]);
  await page.close();
});

test('a long chain is drawn down to a bound, the rest marked', async () => {
  const { page, errors } = await open(pageUrl);
  await page.fill('#query', `${'a or '.repeat(5000)}a`);
  await page.waitForSelector('#tree .node.more');
  const [ops, leaves, more] = await page.evaluate(() =>
    ['.node.op', '.node.leaf', '.node.more'].map((s) => document.querySelectorAll(`#tree ${s}`).length),
  );
  assert.ok(ops > 100 && ops + leaves <= 401, `${ops} operators and ${leaves} leaves drawn`);
  assert.ok(more >= 1);
  assert.equal(await page.textContent('#code'), `${'('.repeat(4999)}a or a)${' or a)'.repeat(4998)} or a`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('an error shows its message and a caret under its position', async () => {
  const { page } = await open(pageUrl);
  await typeQuery(page, 'sum(x)\n  by (job) (y');
  await page.waitForFunction(
    () => document.querySelector('#message').textContent === 'unparsed data left: "(y"',
  );
  assert.equal(await page.isVisible('#error'), true);
  assert.equal(await page.textContent('#excerpt .where'), 'line 2, column 12');
  assert.equal(await page.textContent('#excerpt .line'), '  by (job) (y');
  assert.equal(await page.textContent('#excerpt .caret'), `${' '.repeat(11)}^`);
  // Drawn under the character: the caret's left edge is the left edge of
  // column 12 of the line above it.
  const [character, caret] = await page.evaluate(() => {
    const left = (node, at) => {
      const r = document.createRange();
      r.setStart(node.firstChild, at);
      r.setEnd(node.firstChild, at + 1);
      return r.getBoundingClientRect().left;
    };
    return [left(document.querySelector('#excerpt .line'), 11), left(document.querySelector('#excerpt .caret'), 11)];
  });
  assert.ok(Math.abs(character - caret) < 1, `character at ${character}px, caret at ${caret}px`);
  assert.equal(await page.isVisible('#tree .node'), false);

  // An error found while expanding templates stands at its construct,
  // here the template use.
  await typeQuery(page, 'with (f(x) = x) f(1, 2)');
  await page.waitForFunction(
    () =>
      document.querySelector('#message').textContent ===
      'cannot expand WITH expressions: invalid number of args for "f"; got 2; want 1',
  );
  assert.equal(await page.isVisible('#excerpt'), true);
  await page.close();
});

test('the examples: plain queries and the dialect', async () => {
  const { page, errors } = await open(pageUrl);
  const examples = await page.$$eval('#examples button', (bs) => bs.map((b) => b.dataset.query));
  for (const feature of [/^with \(/i, / limit \d/, /\[1h30m\]/]) {
    assert.ok(examples.some((q) => feature.test(q)), `an example matching ${feature}`);
  }
  const buttons = await page.$$('#examples button');
  for (const [i, button] of buttons.entries()) {
    await button.click();
    const shown = await page.evaluate(() => ({
      query: document.querySelector('#query').value,
      code: document.querySelector('#code').hidden ? null : document.querySelector('#code').textContent,
      nodes: document.querySelectorAll('#tree .node').length,
      error: document.querySelector('#error').hidden ? null : document.querySelector('#message').textContent,
    }));
    assert.equal(shown.query, examples[i]);
    const want = await page.evaluate((q) => {
      try {
        return { code: promsplit.split(q).code, error: null };
      } catch (e) {
        return { code: null, error: e.message };
      }
    }, examples[i]);
    assert.deepEqual([shown.code, shown.error], [want.code, want.error], examples[i]);
    assert.ok(want.error !== null || shown.nodes >= 3, examples[i]);
  }
  assert.deepEqual(errors, []);

  await buttons[2].click(); // the WITH templates
  await mkdir(screenshots, { recursive: true });
  await page.screenshot({ path: path.join(screenshots, 'explainer.png') });
  await page.close();
});

test('served by a static server, the page loads nothing from elsewhere', async () => {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = createServer(async (req, res) => {
    // normalize keeps a path that starts with / inside web/.
    let file = path.join(web, path.normalize(new URL(req.url, 'http://x').pathname));
    if (file.endsWith(path.sep)) file = path.join(file, 'index.html');
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const { page, refused, errors } = await open(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForSelector('#tree .node');
    assert.equal(await page.textContent('#tree .operator'), 'and');
    assert.deepEqual([refused, errors], [[], []]);
    await page.close();
  } finally {
    server.close();
  }
});

test('the deepest nesting the library accepts fits the page thread', async () => {
  const { page } = await open(pageUrl);
  const results = await page.evaluate(() => {
    const r = (s, n) => s.repeat(n);
    const deepest = [
      r('(', 999) + 'a' + r(')', 999),
      r('f(', 999) + 'a' + r(')', 999),
      r('sum(rate(', 499) + 'x[5m]' + r('))', 499),
      r('with (a = ', 499) + '1) a' + r(') a', 498),
    ];
    const examples = Array.from(document.querySelectorAll('#examples button'), (b) => b.dataset.query);
    const run = () =>
      deepest.map((q) => {
        try {
          return promsplit.split(q).code.length;
        } catch (e) {
          return e.message;
        }
      });
    const first = run();
    // Again once the engine has optimised the module's code, whose frames
    // differ in size from those of its first compilation.
    for (let i = 0; i < 20000; i++) {
      try {
        promsplit.splitJSON(examples[i % examples.length]);
      } catch {}
    }
    for (let i = 0; i < 20; i++) run();
    return [first, run()];
  });
  const want = [1, 999 * 3 + 1, 499 * 11 + 5, 1];
  assert.deepEqual(results, [want, want]);
  await page.close();
});

// The explainer page in headless Chromium (Debian's, driven by
// playwright-core, which downloads no browser): the views of real alerts
// at a desktop's and a phone's width, readable, reachable and free of
// accessibility violations in both colour schemes; the editor, the
// address, the keyboard and copying; and the page needs nothing but its
// own files, from a file or a server.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const screenshots = process.env.SCREENSHOT_DIR ?? path.join(web, '../build-js');
const browserPath = process.env.CHROMIUM ?? '/usr/bin/chromium';
const pageUrl = pathToFileURL(path.join(web, 'index.html')).href;
const axeSource = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The views of the page that must read well.
const alert626 = String.raw`(sum by (namespace, pod) (rate(container_cpu_usage_seconds_total{namespace=~"prod-.*", container!="", container!="POD"}[5m])) / sum by (namespace, pod) (kube_pod_container_resource_limits{resource="cpu", namespace=~"prod-.*"}) > 0.9 and on (namespace, pod) kube_pod_status_phase{phase="Running"} == 1) or (probe_http_status_code{job="blackbox-http", instance=~"https://(api|www)\\.example\\.com/.*"} >= 500 unless on (instance) max_over_time(maintenance_window_active{team="infra"}[30m]) == 1) or node_filesystem_avail_bytes{fstype!~"tmpfs|overlay", mountpoint="/"} / node_filesystem_size_bytes{fstype!~"tmpfs|overlay"} < 0.15`;
const views = {
  deep: '((node_up == 0 or probe_http_status_code{job="web"} >= 500) and on(instance) (node_load1 > 4 unless maintenance_mode == 1)) or (disk_free_ratio < 0.15 and on(instance) (mounted == 1 and writable == 1)) unless silenced{team="ops"} > 0',
  alert626,
  with: 'with (errors(job) = rate(http_errors_total{job=job}[5m]), total(job) = rate(http_requests_total{job=job}[5m]))\nerrors("api") / total("api") > 0.01 or on(job) errors("web") > 5',
  chain: Array.from({ length: 12 }, (_, i) => `probe_http_status_code{job="site-${i + 1}"} >= 500`).join(' or '),
  error: 'sum(rate(http_requests_total[5m])\n  by (job) > 100',
};
const widths = [
  [1280, 800],
  [390, 844],
];

let profile;
let context;

before(async () => {
  profile = await mkdtemp(path.join(os.tmpdir(), 'promsplit-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    headless: true,
    viewport: { width: 1280, height: 800 },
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
  await mkdir(screenshots, { recursive: true });
}, { timeout: 60000 });

after(async () => {
  await context?.close();
  await rm(profile, { recursive: true, force: true });
}, { timeout: 60000 });

// A page at url whose requests must stay on the page's own origin; returns
// the page and the lists of requests refused and of console errors.
async function open(url, viewport = { width: 1280, height: 800 }) {
  const page = await context.newPage();
  await page.setViewportSize(viewport);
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
  await page.waitForSelector('.cm-content');
  return { page, refused, errors };
}

const withQuery = (query) => `${pageUrl}#q=${encodeURIComponent(query)}`;

async function typeQuery(page, text) {
  await page.click('.cm-content');
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Delete');
  await page.keyboard.insertText(text);
}

// The drawn nodes in document order (a node before its operands): the
// operator with its modifiers, or the leaf's code.
function drawnNodes(page) {
  return page.$$eval('#tree .node[data-code]', (nodes) =>
    nodes.map((n) => (n.classList.contains('leaf') ? ['leaf', n.dataset.code] : ['op', n.querySelector('.operator').textContent])),
  );
}

// What a view breaks, measured in the page: nodes without their code,
// nodes that scrolling does not bring fully into the viewport, leaves
// drawn in more than a line per 12 characters, and horizontal scrolling.
function measure(page) {
  return page.evaluate(() => {
    const boxes = Array.from(document.querySelectorAll('#tree .node:not(.more)'));
    const unreachable = [];
    for (const box of boxes) {
      box.scrollIntoView({ block: 'center', inline: 'center' });
      const r = box.getBoundingClientRect();
      const fits = r.left >= -0.5 && r.right <= innerWidth + 0.5 && r.top >= -0.5 && r.bottom <= innerHeight + 0.5;
      if (!fits) unreachable.push(box.dataset.code);
    }
    const cramped = [];
    for (const code of document.querySelectorAll('#tree .node.leaf code')) {
      const range = document.createRange();
      range.selectNodeContents(code);
      const lines = new Set(Array.from(range.getClientRects(), (r) => Math.round(r.top))).size;
      const text = code.textContent;
      if (lines > Math.max(1, Math.ceil(text.length / 12))) cramped.push(`${lines} lines: ${text}`);
    }
    scrollTo(0, 0);
    return {
      withoutCode: boxes.filter((b) => b.dataset.code === undefined).length,
      unreachable,
      cramped,
      pageScrollsSideways: document.documentElement.scrollWidth > innerWidth,
      treeScrollsSideways: (() => {
        const t = document.getElementById('tree');
        return t.scrollWidth > t.clientWidth;
      })(),
      background: getComputedStyle(document.documentElement).backgroundColor,
    };
  });
}

// The violations of every rule, or of those named (by id or tag).
async function axeViolations(page, runOnly) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ content: axeSource });
  const violations = await page.evaluate(
    async (only) => (await axe.run(document, { preload: false, ...(only ? { runOnly: only } : {}) })).violations,
    runOnly,
  );
  return violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

// Relative luminance of a CSS rgb() colour, 0 (black) to 1 (white).
function luminance(rgb) {
  const [r, g, b] = rgb.match(/\d+(\.\d+)?/g).slice(0, 3).map((c) => {
    const v = Number(c) / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

test('the views read well at both widths, in both colour schemes', { timeout: 120000 }, async (t) => {
  assert.equal(alert626.length, 626);
  for (const [width, height] of widths) {
    // One page a width; each view comes through the address, as a link
    // pasted into an open page.
    const { page, refused, errors } = await open(pageUrl, { width, height });
    for (const [name, query] of Object.entries(views)) {
      await page.emulateMedia({ colorScheme: 'light' });
      await page.evaluate((hash) => {
        location.hash = hash;
      }, `#q=${encodeURIComponent(query)}`);
      await page.waitForFunction(
        ([q, error]) => document.querySelector('.cm-content').textContent === q.replace(/\n/g, '') &&
          (error ? !document.querySelector('#error').hidden : document.querySelector('#tree [data-code]')?.dataset.code === promsplit.split(q).code),
        [query, name === 'error'],
      );
      // The codes of the nodes to draw: all of the split tree's but the
      // links of chains (a left operand with its parent's logical step),
      // since a chain is one node with all its operands.
      const want = await page.evaluate((q) => {
        const step = (n) => JSON.stringify([n.op, n.groupModifier, n.joinModifier]);
        try {
          const codes = [];
          const stack = [[promsplit.split(q), null]];
          while (stack.length > 0) {
            const [n, parent] = stack.pop();
            const link = parent !== null && ['and', 'or', 'unless'].includes(n.op) && parent.left === n && step(n) === step(parent);
            if (!link) codes.push(n.code);
            if (n.isBinaryOp) stack.push([n.left, n], [n.right, n]);
          }
          return codes.sort();
        } catch {
          return null;
        }
      }, query);
      for (const scheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: scheme });
        const where = `${name} at ${width}px, ${scheme}`;
        const m = await measure(page);
        assert.deepEqual([m.withoutCode, m.unreachable, m.cramped], [0, [], []], where);
        assert.equal(m.pageScrollsSideways, false, where);
        if (name === 'chain' && width === 1280) assert.equal(m.treeScrollsSideways, false, where);
        assert.ok(scheme === 'dark' ? luminance(m.background) < 0.05 : luminance(m.background) > 0.9, `${where}: ${m.background}`);
        // The schemes differ only in colour.
        assert.deepEqual(await axeViolations(page, scheme === 'dark' ? ['color-contrast'] : undefined), [], where);
        if (scheme === 'light' || name === 'deep') {
          await page.screenshot({ path: path.join(screenshots, `${name}-${width}-${scheme}.png`), fullPage: true });
        }
      }
      if (want !== null) {
        const drawn = await page.$$eval('#tree [data-code]', (b) => b.map((x) => x.dataset.code));
        assert.deepEqual(drawn.sort(), want, name);
      }
      if (name === 'chain') assert.equal(await page.textContent('#tree .count'), '12 operands');
    }
    assert.deepEqual([refused, errors], [[], []], `${width}px`);
    await page.close();
  }
  t.diagnostic(`screenshots in ${screenshots}`);
});

test('typing draws the split tree, the canonical text broken at the split points, the address kept', { timeout: 60000 }, async () => {
  const { page, refused, errors } = await open(pageUrl);
  await typeQuery(page, 'a>1   OR b');
  await page.waitForFunction(() => document.querySelector('#code').textContent === '(a > 1)\nor b');
  assert.deepEqual(await drawnNodes(page), [
    ['op', 'or'],
    ['op', '>'],
    ['leaf', 'a'],
    ['leaf', '1'],
    ['leaf', 'b'],
  ]);
  assert.equal(await page.evaluate(() => location.hash), `#q=${encodeURIComponent('a>1   OR b')}`);

  await typeQuery(page, 'a == on(job) group_left(x) b or c or d');
  await page.waitForFunction(() => document.querySelector('#tree .operator')?.textContent === 'or');
  assert.deepEqual(await drawnNodes(page), [
    ['op', 'or'],
    ['op', '== on (job) group_left (x)'],
    ['leaf', 'a'],
    ['leaf', 'b'],
    ['leaf', 'c'],
    ['leaf', 'd'],
  ]);
  assert.equal(await page.textContent('#code'), '((a == on (job) group_left (x) b)\nor c)\nor d');
  assert.match(await page.textContent('#tree .note'), /^Either: /);

  // A link opens on its query; the JSON document is the library's.
  await page.goto(withQuery('x{a="é"} unless y'));
  await page.waitForFunction(() => document.querySelector('#tree .operator')?.textContent === 'unless');
  assert.equal(await page.evaluate(() => document.querySelector('.cm-content').textContent), 'x{a="é"} unless y');
  await page.click('#json summary');
  // The document is written when the details' toggle event comes, after
  // the click has returned.
  await page.waitForFunction(() => document.querySelector('#document').textContent !== '');
  assert.deepEqual(
    JSON.parse(await page.textContent('#document')),
    JSON.parse(await page.evaluate(() => promsplit.splitJSON('x{a="é"} unless y'))),
  );
  assert.deepEqual([refused, errors], [[], []]);
  await page.close();
});

test('the keyboard moves through the tree and copies; the buttons copy', { timeout: 60000 }, async () => {
  const { page } = await open(withQuery('a > 1 and b or c'));
  await page.evaluate(() => {
    window.copied = [];
    navigator.clipboard.writeText = async (text) => void window.copied.push(text);
  });
  await page.waitForSelector('#tree .node');
  const focused = () => page.evaluate(() => document.activeElement.dataset.code);
  await page.focus('#tree [role="treeitem"]');
  assert.equal(await focused(), '((a > 1) and b) or c');
  const moves = [
    ['ArrowRight', '(a > 1) and b'],
    ['ArrowDown', 'a > 1'],
    ['ArrowDown', 'a'],
    ['ArrowLeft', 'a > 1'],
    ['ArrowUp', '(a > 1) and b'],
    ['End', 'c'],
    ['ArrowDown', 'c'],
    ['Home', '((a > 1) and b) or c'],
  ];
  for (const [key, code] of moves) {
    await page.keyboard.press(key);
    assert.equal(await focused(), code, key);
  }
  // One tab stop: the focused item.
  assert.equal(await page.$$eval('#tree [tabindex="0"]', (e) => e.length), 1);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('c');
  await page.click('#copy-code');
  await page.hover('#tree .node.leaf[data-code="c"]');
  await page.click('#tree .node.leaf[data-code="c"] button.copy');
  await page.waitForFunction(() => window.copied.length === 3);
  assert.deepEqual(await page.evaluate(() => window.copied), ['(a > 1) and b', '((a > 1) and b) or c', 'c']);
  assert.equal(await page.textContent('#summary'), 'Copied the part’s code.');
  await page.close();
});

test('an error: its message, a caret under its place, and the lint mark there', { timeout: 60000 }, async () => {
  const { page } = await open(pageUrl);
  await typeQuery(page, 'sum(x)\n  by (job) (y');
  await page.waitForFunction(() => document.querySelector('#message').textContent === 'unparsed data left: "(y"');
  assert.equal(await page.textContent('#excerpt .where'), 'line 2, column 12');
  assert.equal(await page.textContent('#excerpt .caret'), `${' '.repeat(11)}^`);
  assert.equal(await page.textContent('#summary'), 'Not a query: the parse stopped at line 2, column 12.');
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
  await page.waitForSelector('.cm-lintRange-error');
  assert.equal(await page.textContent('.cm-lintRange-error'), '(');

  // An error found while expanding templates stands at its construct,
  // here the template use.
  await typeQuery(page, 'with (f(x) = x) f(1, 2)');
  await page.waitForFunction(
    () => document.querySelector('#message').textContent === 'cannot expand WITH expressions: invalid number of args for "f"; got 2; want 1',
  );
  assert.equal(await page.isVisible('#excerpt'), true);
  await page.close();
});

test('a long chain is drawn as one node down to a bound, the rest counted; the summary stays short', { timeout: 60000 }, async () => {
  const { page, errors } = await open(pageUrl);
  await typeQuery(page, `${'a or '.repeat(4999)}a`);
  await page.waitForSelector('#tree .node.more');
  const [ops, leaves, more, summary] = await page.evaluate(() => [
    document.querySelectorAll('#tree .node.op').length,
    document.querySelectorAll('#tree .node.leaf').length,
    document.querySelector('#tree .node.more').textContent,
    document.querySelector('#summary').textContent,
  ]);
  assert.deepEqual([ops, leaves, more], [1, 400, '… 4600 more not drawn']);
  assert.equal(summary, 'Split into 5000 parts at 4999 operators; at the top: or of 5000.');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the examples: plain queries and the dialect', { timeout: 60000 }, async () => {
  const { page, errors } = await open(pageUrl);
  const examples = await page.$$eval('#examples button', (bs) => bs.map((b) => b.dataset.query));
  for (const feature of [/^with \(/i, / limit \d/, /\[1h30m\]/]) {
    assert.ok(examples.some((q) => feature.test(q)), `an example matching ${feature}`);
  }
  const buttons = await page.$$('#examples button');
  for (const [i, button] of buttons.entries()) {
    await button.click();
    const shown = await page.evaluate(() => ({
      code: document.querySelector('#canonical').hidden ? null : document.querySelector('#tree [data-code]').dataset.code,
      error: document.querySelector('#error').hidden ? null : document.querySelector('#message').textContent,
    }));
    const want = await page.evaluate((q) => {
      try {
        return { code: promsplit.split(q).code, error: null };
      } catch (e) {
        return { code: null, error: e.message };
      }
    }, examples[i]);
    assert.deepEqual(shown, want, examples[i]);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('hovering or focusing a node marks its span in the query; kinds, metrics and hints are shown', { timeout: 60000 }, async () => {
  const { page, errors } = await open(withQuery('up == 0 or rate(x[5m]) > 1'));
  await page.waitForSelector('#tree .node');
  const marked = () => page.evaluate(() => Array.from(document.querySelectorAll('.cm-span'), (m) => m.textContent).join(''));
  await page.hover('#tree [data-code="rate(x[5m])"]');
  await page.waitForFunction(() => document.querySelector('.cm-span')?.textContent === 'rate(x[5m])');
  await page.focus('#tree [data-code="up == 0"]');
  await page.mouse.move(0, 0);
  assert.equal(await marked(), 'up == 0');
  await page.keyboard.press('Tab'); // out of the tree
  assert.equal(await marked(), '');
  const facts = await page.$$eval('#tree [data-code]', (boxes) =>
    boxes.map((b) => [b.dataset.code, b.querySelector('.kind')?.textContent, b.querySelector('.metrics')?.textContent ?? null]),
  );
  assert.deepEqual(facts, [
    ['(up == 0) or (rate(x[5m]) > 1)', 'logical', 'metrics up, x'],
    ['up == 0', 'comparison', 'metric up'],
    ['up', 'selector', 'metric up'],
    ['0', 'number', null],
    ['rate(x[5m]) > 1', 'comparison', 'metric x'],
    ['rate(x[5m])', 'function', 'metric x'],
    ['1', 'number', null],
  ]);

  // What a template makes spans the template's use.
  await typeQuery(page, 'with (f(m) = rate(m[5m])) f(x) > 1');
  await page.waitForSelector('#tree [data-code="rate(x[5m])"]');
  await page.hover('#tree [data-code="rate(x[5m])"]');
  await page.waitForFunction(() => document.querySelector('.cm-span')?.textContent === 'f(x)');

  await typeQuery(page, 'sum(rate(x[5m])');
  await page.waitForFunction(() => !document.querySelector('#hint').hidden);
  assert.equal(await page.textContent('#hint'), 'the "(" at 1:4 is never closed: the query ends before its ")"');
  assert.deepEqual(errors, []);
  await page.close();
});

test('with a server named, each node shows what the library\'s explain() answered', { timeout: 60000 }, async () => {
  const page = await context.newPage();
  // A stand-in for explain(), put into the library as the page loads it:
  // every node gets as many series as its code has letters a, over a range
  // at each of three steps.
  await page.addInitScript(() => {
    let lib;
    window.explained = [];
    Object.defineProperty(window, 'promsplit', {
      configurable: true,
      get: () => lib,
      set(value) {
        lib = { ...value };
        lib.explain = async (query, server, options) => {
          window.explained.push([query, server, options.range ?? null, options.step ?? null]);
          const annotate = (n) => ({
            ...n,
            left: n.left && annotate(n.left),
            right: n.right && annotate(n.right),
            result: { series: n.code.split('a').length - 1, steps: options.range ? [0, 2, 1] : undefined },
          });
          return { tree: annotate(lib.split(query)), verdict: 'fires with 2 series', fires: true };
        };
      },
    });
  });
  const server = 'http://127.0.0.1:9';
  await page.goto(`${withQuery('aa > 1 or b')}&server=${encodeURIComponent(server)}&range=1h`);
  await page.waitForSelector('#tree .badge');
  assert.equal(await page.isVisible('#server-row'), true);
  const shown = await page.$$eval('#tree [data-code]', (boxes) =>
    boxes.map((b) => [b.dataset.code, b.querySelector('.badge')?.textContent ?? null, b.querySelectorAll('svg.chart').length]),
  );
  assert.deepEqual(shown, [
    ['(aa > 1) or b', '2 series', 1],
    ['aa > 1', '2 series', 1],
    ['aa', '2 series', 1],
    ['1', '0 series', 1],
    ['b', '0 series', 1],
  ]);
  assert.match(await page.textContent('#summary'), /On the server: fires with 2 series\.$/);
  assert.deepEqual(await page.evaluate(() => window.explained), [['aa > 1 or b', server, '1h', '1m']]);

  // At one time: no charts; the address keeps the server, not the range.
  await page.selectOption('#range', '');
  await page.waitForFunction(() => window.explained.length === 2 && !document.querySelector('#tree svg.chart'));
  assert.equal(await page.evaluate(() => location.hash), `#q=${encodeURIComponent('aa > 1 or b')}&server=${encodeURIComponent(server)}`);
  assert.deepEqual(await axeViolations(page), []);
  await page.close();
});

test('served by a static server: nothing from elsewhere; the package’s .wasm entry under a strict policy', { timeout: 60000 }, async () => {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
  const dist = path.join(web, '../js/dist');
  const server = createServer(async (req, res) => {
    // normalize keeps a path that starts with / inside its folder.
    const url = new URL(req.url, 'http://x');
    let file = url.pathname.startsWith('/dist/')
      ? path.join(dist, path.normalize(url.pathname.slice('/dist'.length)))
      : path.join(web, path.normalize(url.pathname));
    if (file.endsWith(path.sep)) file = path.join(file, 'index.html');
    const headers = { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' };
    if (url.pathname === '/strict.html' || url.pathname === '/stricter.html') {
      headers['content-security-policy'] = url.pathname === '/strict.html' ? "script-src 'self' 'wasm-unsafe-eval'" : "script-src 'self'";
      res.writeHead(200, { ...headers, 'content-type': 'text/html' });
      res.end('<!doctype html><title>strict</title>');
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, headers);
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const origin = `http://127.0.0.1:${server.address().port}`;
    const { page, refused, errors } = await open(`${origin}/`);
    await page.waitForSelector('#tree .node');
    assert.equal(await page.textContent('#tree .operator'), 'and on (job)');
    assert.deepEqual([refused, errors], [[], []]);

    // The entry that fetches promsplit.wasm, in a page whose policy allows
    // WebAssembly and scripts of its own origin only.
    await page.goto(`${origin}/strict.html`);
    const code = await page.evaluate(async () => (await import('/dist/wasm.mjs')).split('a>1 or b').code);
    assert.equal(code, '(a > 1) or b');
    assert.deepEqual([refused, errors], [[], []]);
    // Without 'wasm-unsafe-eval' the module does not compile.
    await page.goto(`${origin}/stricter.html`);
    const refusal = await page.evaluate(() => import('/dist/wasm.mjs').then(() => null, (e) => e.name));
    assert.equal(refusal, 'CompileError');
    await page.close();
  } finally {
    server.close();
  }
});

test('the deepest nesting the library accepts fits the page thread', { timeout: 60000 }, async () => {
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

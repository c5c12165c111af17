// explain(): against a real Prometheus server with known data
// (tests/prometheus/server.py, run by Python), and against tiny fake
// servers for the faults a real one cannot show. The expected results are
// those the tool's tests check (tests/prometheus/cases.json), under the
// same names.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { explain, ParseError, ServerUnreachableError } from 'promsplit';
import { repo } from './native.js';

const { time: T, cases } = JSON.parse(readFileSync(path.join(repo, 'tests/prometheus/cases.json'), 'utf8'));

function preorder(tree) {
  const out = [];
  const stack = [tree];
  while (stack.length > 0) {
    const n = stack.pop();
    out.push(n);
    if (n.right !== null) stack.push(n.right);
    if (n.left !== null) stack.push(n.left);
  }
  return out;
}

// A node of cases.json as result members: values as numbers.
function expected(want) {
  const out = {};
  for (const [key, value] of Object.entries(want)) {
    if (key !== 'code') out[key] = key === 'min' || key === 'max' ? Number(value) : value;
  }
  return out;
}

describe('against a real server', { timeout: 60_000 }, () => {
  let server;
  let url;
  before(async () => {
    // The script serves until its standard input closes: when this process
    // ends, however it ends, the server goes too.
    server = spawn('python3', [path.join(repo, 'tests/prometheus/server.py')], { stdio: ['pipe', 'pipe', 'inherit'] });
    url = await new Promise((resolve, reject) => {
      let out = '';
      server.stdout.on('data', (d) => {
        out += d;
        if (out.includes('\n')) resolve(out.trim());
      });
      server.on('exit', (code) => reject(new Error(`the server script ended (${code})`)));
    });
  });
  after(async () => {
    server.stdin.end();
    await new Promise((resolve) => (server.exitCode !== null ? resolve() : server.on('exit', resolve)));
  });

  for (const c of cases) {
    test(c.name, async () => {
      const options = { time: T, ...(c.range ? { range: c.range, step: c.step } : {}) };
      const e = await explain(c.query, url, options);
      assert.deepEqual([e.verdict, e.fires, e.nodes, e.sent], [c.verdict, c.fires, c.nodes.length, c.nodes.length]);
      const nodes = preorder(e.tree);
      assert.deepEqual(nodes.map((n) => n.code), c.nodes.map((n) => n.code));
      for (const [node, want] of nodes.map((n, i) => [n, c.nodes[i]])) {
        const got = Object.fromEntries(Object.keys(expected(want)).map((k) => [k, node.result[k]]));
        assert.deepEqual(got, expected(want), node.code);
      }
    });
  }

  test('times in every form are the same moment', async () => {
    for (const time of [T, String(T), '2024-01-01T01:00:00+01:00', new Date(T * 1000)]) {
      assert.equal((await explain('up == 1', url, { time })).tree.result.series, 3);
    }
  });
});

// A fake server: answer(query) gives [status, contentType, body] (after a
// delay if it likes); every request is recorded.
async function fake(answer) {
  const requests = [];
  const s = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', async () => {
      const form = new URLSearchParams(body);
      requests.push({ path: req.url, headers: req.headers, form });
      const [status, type, text] = await answer(form.get('query'));
      if (res.destroyed) return;
      res.writeHead(status, { 'Content-Type': type }).end(text);
    });
  });
  await new Promise((resolve) => s.listen(0, '127.0.0.1', resolve));
  const close = () => {
    s.closeAllConnections();
    return new Promise((resolve) => s.close(resolve));
  };
  return { url: `http://127.0.0.1:${s.address().port}`, requests, close };
}

const vector = (n, value = '1') => [
  200,
  'application/json',
  JSON.stringify({
    status: 'success',
    data: { resultType: 'vector', result: Array.from({ length: n }, (_, i) => ({ metric: { i: String(i) }, value: [0, value] })) },
  }),
];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('faults', { timeout: 30_000 }, () => {
  test('errors show on their node and the rest go on', async () => {
    const server = await fake(async (q) => {
      if (q === 'slow') await sleep(1500);
      if (q === 'html') return [502, 'text/html', '<html>\n<b>Bad gateway</b>\n</html>'];
      if (q === 'refused') {
        return [422, 'application/json', JSON.stringify({ status: 'error', errorType: 'execution', error: 'too many samples' })];
      }
      return vector(2, '7');
    });
    try {
      const e = await explain('ok or slow or html or refused', server.url, { timeout: 0.5 });
      const results = Object.fromEntries(preorder(e.tree).map((n) => [n.code, n.result]));
      assert.deepEqual(results.ok, { series: 2, type: 'vector', min: 7, max: 7 });
      assert.deepEqual(results.slow, { error: 'no reply within 0.5 s' });
      assert.deepEqual(results.html, { error: 'the reply is not JSON (HTTP 502, text/html): <html> <b>Bad gateway</b> </html>' });
      assert.deepEqual(results.refused, { error: 'execution: too many samples' });
    } finally {
      await server.close();
    }
  });

  test('an unreachable server', async () => {
    const port = await new Promise((resolve) => {
      const s = net.createServer().listen(0, '127.0.0.1', () => {
        const { port } = s.address();
        s.close(() => resolve(port));
      });
    });
    const url = `http://127.0.0.1:${port}`;
    await assert.rejects(explain('up > 1 and down', url), (e) => {
      assert.ok(e instanceof ServerUnreachableError);
      assert.match(e.message, new RegExp(`^cannot reach ${url}: .*ECONNREFUSED`));
      return true;
    });
  });

  test('requests carry the headers, four at a time, to the query API only', async () => {
    let inFlight = 0;
    let most = 0;
    // Holds each request until four are in (the root, sent alone, is not held).
    const waiting = [];
    const server = await fake(async (q) => {
      if (q === '(((a or b) or c) or d) or e') return vector(1);
      most = Math.max(most, ++inFlight);
      await new Promise((resolve) => {
        waiting.push(resolve);
        if (waiting.length >= 4) setTimeout(() => waiting.splice(0).forEach((r) => r()), 300);
      });
      inFlight--;
      return vector(1);
    });
    try {
      await explain('a or b or c or d or e', server.url + '/p/', { time: 1.5, headers: { Authorization: 'Bearer s3cret' } });
      assert.equal(server.requests.length, 9);
      assert.equal(most, 4);
      for (const r of server.requests) {
        assert.deepEqual([r.path, r.form.get('time'), r.headers.authorization], ['/p/api/v1/query', '1.5', 'Bearer s3cret']);
      }
    } finally {
      await server.close();
    }
  });

  test('at most 200 nodes', async () => {
    const server = await fake(async () => vector(1));
    try {
      const e = await explain(Array.from({ length: 150 }, (_, i) => `m${i}`).join(' or '), server.url);
      assert.deepEqual([e.nodes, e.sent, server.requests.length], [299, 200, 200]);
      assert.deepEqual(preorder(e.tree).map((n) => n.result !== null), [...Array(200).fill(true), ...Array(99).fill(false)]);
    } finally {
      await server.close();
    }
  });

  test('bad arguments', async () => {
    const cases = [
      [['up', 'ftp://h'], TypeError, /^server wants an http:\/\/ or https:\/\/ URL/],
      [['up', 'http://h', { range: '1h' }], TypeError, /^range and step go together/],
      [['up', 'http://h', { range: '1d', step: '1s' }], RangeError, /^range \/ step makes more than 11000 steps/],
      [['up', 'http://h', { range: '1h', step: '1x' }], RangeError, /^step wants a duration such as 5m or 1h30m, not "1x"/],
      [['up', 'http://h', { time: 'yesterday' }], RangeError, /^time wants Unix seconds or an RFC 3339 time/],
      [['up', 'http://h', { timeout: 0 }], RangeError, /^timeout wants seconds/],
      [['up', 'http://h', { headers: { 'X-A': 'b\r\nX-Injected: 1' } }], TypeError, /^headers: not a valid header/],
      [['up ==', 'http://h'], ParseError, /^singleExpr: /],
    ];
    for (const [args, type, message] of cases) {
      await assert.rejects(explain(...args), (e) => e instanceof type && message.test(e.message));
    }
  });
});

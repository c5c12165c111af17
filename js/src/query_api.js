// The server's HTTP query API through fetch: the request that evaluates one
// node's code (/api/v1/query at a moment, /api/v1/query_range over a
// range) and its reply read into what explain needs. Requests go to the
// server's URL only, and redirects are not followed.

export const kMaxBody = 64 << 20;

// The server cannot be reached: the connection was refused, the host is
// unknown, TLS failed — or, in a browser, the server does not allow
// cross-origin requests from the page.
export class ServerUnreachableError extends Error {
  constructor(message, options) {
    super(message, options);
    this.name = 'ServerUnreachableError';
  }
}

const kUnits = { ms: 1, s: 1000, m: 60_000, h: 3_600_000, d: 86_400_000, w: 604_800_000, y: 31_536_000_000 };
const kLongest = 1000 * kUnits.y;
const kSeconds = /^\d{1,12}(?:\.\d+)?$/;

function secondsMs(text) {
  const [whole, frac = ''] = text.split('.');
  return Number(whole) * 1000 + Number((frac + '000').slice(0, 3));
}

// A duration ("5m", "1h30m", seconds as a number or text) in milliseconds.
export function durationMs(value, what) {
  const bad = () => new RangeError(`${what} wants a duration such as 5m or 1h30m, not ${JSON.stringify(value)}`);
  let ms;
  if (typeof value === 'number' && Number.isFinite(value)) {
    ms = Math.round(value * 1000);
  } else if (typeof value === 'string' && kSeconds.test(value)) {
    ms = secondsMs(value);
  } else if (typeof value === 'string' && /^(?:\d+(?:ms|s|m|h|d|w|y))+$/.test(value)) {
    ms = 0;
    let last = Infinity;
    for (const [, n, unit] of value.matchAll(/(\d+)(ms|s|m|h|d|w|y)/g)) {
      if (kUnits[unit] >= last) throw bad();
      last = kUnits[unit];
      ms += Number(n) * kUnits[unit];
    }
  } else {
    throw bad();
  }
  if (!(ms >= 0 && ms <= kLongest)) throw new RangeError(`${what} is out of range: ${JSON.stringify(value)}`);
  return ms;
}

// A moment (Unix seconds, RFC 3339 text, a Date; undefined for now) in ms.
export function timeMs(value) {
  if (value === undefined || value === null) return Date.now();
  if (value instanceof Date && !Number.isNaN(value.getTime())) return value.getTime();
  if (typeof value === 'number' && Number.isFinite(value)) return Math.round(value * 1000);
  if (typeof value === 'string') {
    if (kSeconds.test(value)) return secondsMs(value);
    const m = /^(\d{4}-\d\d-\d\d[Tt]\d\d:\d\d:\d\d)(?:\.(\d+))?([Zz]|[+-]\d\d:\d\d)$/.exec(value);
    if (m) {
      const seconds = Date.parse(m[1].toUpperCase() + (m[3].toUpperCase() === 'Z' ? 'Z' : m[3]));
      if (!Number.isNaN(seconds)) return seconds + Number(((m[2] ?? '') + '000').slice(0, 3));
    }
  }
  throw new RangeError(`time wants Unix seconds or an RFC 3339 time, not ${JSON.stringify(value)}`);
}

// Seconds as the API takes them: "1704067200", "0.5".
export function secondsText(ms) {
  const whole = Math.floor(ms / 1000);
  const frac = ms - whole * 1000;
  return frac === 0 ? String(whole) : `${whole}.${String(frac).padStart(3, '0').replace(/0+$/, '')}`;
}

// The request of code, sent; the reply as { status, contentType, body }, or
// { error } when it failed on the way. Throws ServerUnreachableError when
// no connection could be made.
export async function post(server, when, code, headers, timeoutMs, fetchImpl, signal) {
  const form = new URLSearchParams({ query: code });
  let path;
  if (when.rangeMs === null) {
    path = '/api/v1/query';
    form.set('time', secondsText(when.timeMs));
  } else {
    path = '/api/v1/query_range';
    form.set('start', secondsText(when.timeMs - when.rangeMs));
    form.set('end', secondsText(when.timeMs));
    form.set('step', secondsText(when.stepMs));
  }
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, timeoutMs);
  const stop = () => controller.abort();
  signal?.addEventListener('abort', stop);
  try {
    const response = await fetchImpl(server.replace(/\/+$/, '') + path, {
      method: 'POST',
      body: form,
      headers: { Accept: 'application/json', ...headers },
      redirect: 'manual',
      signal: controller.signal,
    });
    const body = await readBody(response);
    if (body === null) return { error: `the reply is larger than ${kMaxBody >> 20} MiB` };
    return { status: response.status, contentType: response.headers.get('content-type') ?? '', body };
  } catch (e) {
    if (timedOut) return { error: `no reply within ${secondsText(timeoutMs)} s` };
    if (signal?.aborted) throw signal.reason ?? e;
    // fetch tells a network failure by a TypeError; Node.js says why in its cause.
    if (e instanceof TypeError) {
      const why = e.cause?.message ?? e.message;
      const hint = typeof document === 'undefined' ? '' : ' (or it does not allow cross-origin requests from this page)';
      throw new ServerUnreachableError(why + hint, { cause: e });
    }
    return { error: e?.message ?? String(e) };
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', stop);
  }
}

// The body as bytes; null when it is larger than kMaxBody.
async function readBody(response) {
  if (response.body === null) return new Uint8Array(0);
  const reader = response.body.getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > kMaxBody) {
      await reader.cancel();
      return null;
    }
    chunks.push(value);
  }
  const body = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) {
    body.set(c, at);
    at += c.length;
  }
  return body;
}

const decoder = new TextDecoder();

function excerpt(text) {
  const line = text.replace(/[\x00-\x1f\x7f]+/g, ' ').trim();
  const chars = Array.from(line);
  return chars.length <= 80 ? line : chars.slice(0, 80).join('').trimEnd() + '...';
}

function number(text) {
  if (text === '+Inf' || text === 'Inf') return Infinity;
  if (text === '-Inf') return -Infinity;
  return Number(text);
}

// The reply to post() as an answer: { error } or { type, series, labels,
// values: { min, max, someNaN } | null, steps }.
export function readAnswer(reply, when) {
  if ('error' in reply) return reply;
  const what = `HTTP ${reply.status}` + (reply.contentType ? `, ${reply.contentType}` : '');
  const text = decoder.decode(reply.body);
  let doc;
  try {
    doc = JSON.parse(text);
  } catch {
    doc = undefined;
  }
  if (typeof doc !== 'object' || doc === null || Array.isArray(doc)) {
    return { error: `the reply is not JSON (${what}): ${excerpt(text)}` };
  }
  if (doc.status === 'error') {
    const message = typeof doc.error === 'string' ? doc.error : '(no message)';
    return { error: typeof doc.errorType === 'string' && doc.errorType ? `${doc.errorType}: ${message}` : message };
  }
  const answer = doc.status === 'success' ? result(doc.data?.resultType, doc.data?.result, when) : null;
  return answer ?? { error: `the reply is not a query result (${what}): ${excerpt(text)}` };
}

function result(type, items, when) {
  const values = [];
  const range = when.rangeMs !== null;
  if (type === 'scalar' || type === 'string') {
    if (!Array.isArray(items) || typeof items[1] !== 'string') return null;
    if (type === 'scalar') values.push(number(items[1]));
    return { type, series: 1, labels: [], values: summary(values), steps: null };
  }
  if ((type !== 'vector' && type !== 'matrix') || !Array.isArray(items)) return null;
  const steps = range ? new Array(Math.floor(when.rangeMs / when.stepMs) + 1).fill(0) : null;
  const start = when.timeMs - (range ? when.rangeMs : 0);
  const labels = [];
  for (const s of items) {
    if (typeof s?.metric !== 'object' || s.metric === null) return null;
    labels.push(s.metric);
    const pairs = type === 'vector' ? [s.value] : (s.values ?? []);
    for (const pair of pairs) {
      if (!Array.isArray(pair) || typeof pair[1] !== 'string') return null;
      values.push(number(pair[1]));
      if (steps !== null) {
        const ms = Math.round(Number(pair[0]) * 1000);
        const k = Math.floor((ms - start + Math.floor(when.stepMs / 2)) / when.stepMs);
        if (ms >= start && k >= 0 && k < steps.length) steps[k]++;
      }
    }
  }
  return { type, series: items.length, labels: range ? [] : labels, values: summary(values), steps };
}

function summary(values) {
  if (values.length === 0) return null;
  const numbers = values.filter((v) => !Number.isNaN(v));
  if (numbers.length === 0) return { min: NaN, max: NaN, someNaN: true };
  let min = numbers[0];
  let max = numbers[0];
  for (const v of numbers) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
  return { min, max, someNaN: numbers.length < values.length };
}

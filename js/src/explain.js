// explain(): every node of a query's split tree evaluated on a server, and
// what the answers say — each node's series, what each split step did with
// its operands' series, and a verdict on top. The same results, under the
// same names, as `promsplit explain --json` and the Python package's
// explain(). See README.md. index.js gives it the tree.
import { durationMs, post, readAnswer, ServerUnreachableError, timeMs } from './query_api.js';

export { ServerUnreachableError };

const kMaxNodes = 200;
const kInFlight = 4;
const kMaxSteps = 11_000;
const kComparisons = new Set(['==', '!=', '>', '<', '>=', '<=']);

// The nodes in document order (a node, its left operand's nodes, then its
// right's), without recursion.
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

function signature(labels, group) {
  if (group.op === 'on') return JSON.stringify((group.args ?? []).map((name) => labels[name] ?? ''));
  const ignored = new Set(group.op === 'ignoring' ? (group.args ?? []) : []);
  const kept = Object.keys(labels)
    .filter((k) => k !== '__name__' && !ignored.has(k))
    .sort();
  return JSON.stringify(kept.map((k) => [k, labels[k]]));
}

function countMatched(side, other, group) {
  const keys = new Set(other.labels.map((l) => signature(l, group)));
  return side.labels.filter((l) => keys.has(signature(l, group))).length;
}

function unmatched(left, right, group) {
  if (group.op !== 'on' || left.series === 0 || right.series === 0) return [];
  return (group.args ?? []).filter((name) => {
    const values = new Set(left.labels.map((l) => l[name] ?? ''));
    return !right.labels.some((l) => values.has(l[name] ?? ''));
  });
}

// What a split node's step did, from its own answer and its operands'.
function step(node, own, left, right, isBool) {
  const leftVector = left.type === 'vector';
  const rightVector = right.type === 'vector';
  const vectors = leftVector && rightVector;
  const empty = own.series === 0;
  if (kComparisons.has(node.op)) {
    if (!leftVector && !rightVector) return {};
    const rightSide = !leftVector || (vectors && node.joinModifier.op === 'group_right');
    const [side, other] = rightSide ? [right, left] : [left, right];
    const s = { compared: side.series };
    if (!isBool) s.kept = own.series;
    if (vectors) {
      s.matched = countMatched(side, other, node.groupModifier);
      s.unmatched = unmatched(left, right, node.groupModifier);
    }
    if (empty) {
      if (side.series === 0) s.emptied = rightSide ? 'right' : 'left';
      else if (vectors && other.series === 0) s.emptied = rightSide ? 'left' : 'right';
      else if (vectors && s.matched === 0) s.emptied = 'matching';
      else s.emptied = 'comparison';
    }
    return s;
  }
  if (!vectors) return {};
  if (node.op === 'or') return empty ? { emptied: 'both' } : {};
  const s = { matched: countMatched(left, right, node.groupModifier), unmatched: unmatched(left, right, node.groupModifier) };
  if (empty) {
    if (left.series === 0) s.emptied = node.op === 'and' && right.series === 0 ? 'both' : 'left';
    else if (node.op === 'unless' || right.series === 0) s.emptied = 'right';
    else s.emptied = 'matching';
  }
  return s;
}

function resultOf(answer, s) {
  if ('error' in answer) return Object.freeze({ error: answer.error });
  const r = { series: answer.series, type: answer.type };
  if (answer.values !== null) {
    r.min = answer.values.min;
    r.max = answer.values.max;
  }
  if (answer.steps !== null) r.steps = Object.freeze(answer.steps);
  for (const key of ['compared', 'kept', 'matched']) if (s[key] !== undefined) r[key] = s[key];
  if (s.unmatched?.length) r.unmatched = Object.freeze(s.unmatched);
  if (s.emptied !== undefined) r.emptied = s.emptied;
  return Object.freeze(r);
}

function label(node, isBool) {
  let out = node.op + (isBool ? ' bool' : '');
  for (const m of [node.groupModifier, node.joinModifier]) {
    if (m.op) out += ` ${m.op}` + (m.args === null ? '' : `(${m.args.join(', ')})`);
  }
  return out;
}

function quoted(code, width = 60) {
  const chars = Array.from(code);
  if (chars.length <= width) return `\`${code}\``;
  const head = Math.floor((width - 1) / 2);
  return `\`${chars.slice(0, head).join('')}\u2026${chars.slice(chars.length - (width - 1 - head)).join('')}\``;
}

function reason(nodes, steps, answers, index) {
  let out = '';
  for (let i = 0; ; ) {
    const node = nodes[i];
    const s = steps[i];
    if (!node.isBinaryOp || s.emptied === undefined) return `${out}${quoted(node.code)} has no series`;
    const op = quoted(label(node, s.isBool));
    switch (s.emptied) {
      case 'left':
      case 'right':
        if (s.emptied === 'right' && node.op === 'unless') {
          const n = answers[index.get(node.left)].series;
          return `${out}the right side of ${op} matched all ${n} series of the left side`;
        }
        out += `the ${s.emptied} side of ${op} is empty: `;
        i = index.get(s.emptied === 'left' ? node.left : node.right);
        break;
      case 'both':
        return `${out}both sides of ${op} are empty`;
      case 'matching': {
        out += `no series of the two sides of ${op} match`;
        if (s.unmatched.length > 0) {
          out += ` (${s.unmatched.length === 1 ? 'label' : 'labels'} ${s.unmatched.join(', ')} matched nothing)`;
        }
        return out;
      }
      default:
        return `${out}${quoted(node.code)} kept none of ${s.compared} series`;
    }
  }
}

function verdictOf(nodes, steps, answers, index) {
  const root = answers[0];
  if ('error' in root) return [`cannot tell: the server did not evaluate the query: ${root.error}`, null];
  if (root.steps !== null) {
    const firing = root.steps.filter((c) => c > 0).length;
    const count = `${root.steps.length} step${root.steps.length === 1 ? '' : 's'}`;
    if (firing === 0) return [`does not fire at any of the ${count}`, false];
    return [`fires at ${firing} of ${count}, with up to ${Math.max(...root.steps)} series`, true];
  }
  if (root.series > 0) return [`fires with ${root.series} series`, true];
  return [`does not fire: ${reason(nodes, steps, answers, index)}`, false];
}

// The explained tree: the split tree's nodes with `result` added, built
// children first without recursion.
function explainedTree(nodes, results) {
  const built = new Map();
  for (let i = nodes.length - 1; i >= 0; i--) {
    const n = nodes[i];
    built.set(
      n,
      Object.freeze({
        isBinaryOp: n.isBinaryOp,
        left: n.left === null ? null : built.get(n.left),
        right: n.right === null ? null : built.get(n.right),
        op: n.op,
        groupModifier: n.groupModifier,
        joinModifier: n.joinModifier,
        code: n.code,
        result: results[i] ?? null,
      }),
    );
  }
  return built.get(nodes[0]);
}

// The explanation of tree, the split tree of a query.
export async function explainTree(tree, server, options = {}) {
  const { time, range, step: stepOption, headers = {}, timeout = 30, signal } = options;
  const fetchImpl = options.fetch ?? globalThis.fetch;
  if (typeof server !== 'string' || !/^https?:\/\//i.test(server)) {
    throw new TypeError(`server wants an http:// or https:// URL, not ${JSON.stringify(server)}`);
  }
  if ((range === undefined) !== (stepOption === undefined)) throw new TypeError('range and step go together');
  const when = { timeMs: timeMs(time), rangeMs: null, stepMs: null };
  if (range !== undefined) {
    when.rangeMs = durationMs(range, 'range');
    when.stepMs = durationMs(stepOption, 'step');
    if (when.stepMs === 0) throw new RangeError('step wants a duration such as 5m or 1h30m, not 0');
    if (Math.floor(when.rangeMs / when.stepMs) + 1 > kMaxSteps) {
      throw new RangeError(`range / step makes more than ${kMaxSteps} steps`);
    }
  }
  if (!(typeof timeout === 'number' && timeout > 0 && timeout <= 86400)) {
    throw new RangeError('timeout wants seconds (more than 0, at most a day)');
  }
  const timeoutMs = Math.max(1, Math.round(timeout * 1000));
  for (const [name, value] of Object.entries(headers)) {
    if (!/^[!#$%&'*+.^_`|~0-9A-Za-z-]+$/.test(name) || typeof value !== 'string' || /[\r\n\0]/.test(value)) {
      throw new TypeError(`headers: not a valid header: ${JSON.stringify(name)}: ${JSON.stringify(value)}`);
    }
  }

  const all = preorder(tree);
  const nodes = all.slice(0, kMaxNodes);
  const codes = [...new Set(nodes.map((n) => n.code))];
  const ask = async (code) => readAnswer(await post(server, when, code, headers, timeoutMs, fetchImpl, signal), when);

  // The root goes first, alone: a server that cannot be reached is told
  // once, not on every node.
  const answerOf = new Map();
  try {
    answerOf.set(codes[0], await ask(codes[0]));
  } catch (e) {
    if (e instanceof ServerUnreachableError) {
      throw new ServerUnreachableError(`cannot reach ${server}: ${e.message}`, { cause: e.cause });
    }
    throw e;
  }
  let next = 1;
  const worker = async () => {
    while (next < codes.length) {
      const code = codes[next++];
      try {
        answerOf.set(code, await ask(code));
      } catch (e) {
        if (!(e instanceof ServerUnreachableError)) throw e;
        answerOf.set(code, { error: e.message });
      }
    }
  };
  await Promise.all(Array.from({ length: kInFlight }, worker));

  const index = new Map(nodes.map((n, i) => [n, i]));
  const answers = nodes.map((n) => answerOf.get(n.code));
  const steps = nodes.map((n, i) => {
    if (!n.isBinaryOp || !index.has(n.left) || !index.has(n.right)) return {};
    const isBool = n.bool;
    const [own, left, right] = [answers[i], answers[index.get(n.left)], answers[index.get(n.right)]];
    if (when.rangeMs !== null || 'error' in own || 'error' in left || 'error' in right) return { isBool };
    return { isBool, ...step(n, own, left, right, isBool) };
  });
  const [verdict, fires] = verdictOf(nodes, steps, answers, index);
  const results = nodes.map((n, i) => resultOf(answers[i], steps[i]));
  return Object.freeze({ tree: explainedTree(all, results), verdict, fires, nodes: all.length, sent: nodes.length });
}

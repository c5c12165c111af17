// promsplit: the split tree of a query, from the library's WebAssembly
// build. See README.md.
import { ParseError } from './errors.js';
import { explainTree, ServerUnreachableError } from './explain.js';
import { discard, memory, moduleFrom, stackMessage, wasm } from './instance.js';
import { positionOf } from './position.js';
import { treeOf } from './tree.js';

export { ParseError, ServerUnreachableError };

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// Up to this many UTF-16 units a query is encoded straight into the
// module's buffer, sized for the longest encoding (3 bytes a unit); a
// longer one is encoded first, so the buffer is no larger than it.
const kDirectUnits = 1 << 16;

// A TypeError with the code Node.js gives its own argument errors.
function argumentError(message, code) {
  const e = new TypeError(message);
  e.code = code;
  return e;
}

function checked(query) {
  if (typeof query !== 'string') {
    const what = query === null ? 'null' : typeof query;
    throw argumentError(`query must be a string, not ${what}`, 'ERR_INVALID_ARG_TYPE');
  }
  // The library reads C text, which would end at a NUL: what follows it
  // would vanish unseen.
  if (query.includes('\0')) {
    throw argumentError('query contains a NUL character', 'ERR_INVALID_ARG_VALUE');
  }
  return query;
}

function readText(at, length) {
  return decoder.decode(memory().subarray(at >>> 0, (at >>> 0) + (length >>> 0)));
}

// Writes query into the module and splits it: the document and, when
// withFacts, the facts' JSON and the query's length in bytes; or throws.
function run(query, withFacts) {
  const m = wasm();
  let ok, text, offset, extra, length;
  try {
    if (query.length <= kDirectUnits) {
      const room = query.length * 3;
      const at = m.promsplit_input(room) >>> 0;
      length = encoder.encodeInto(query, memory().subarray(at, at + room)).written;
    } else {
      const bytes = encoder.encode(query);
      const at = m.promsplit_input(bytes.length) >>> 0;
      memory().set(bytes, at);
      length = bytes.length;
    }
    ok = m.promsplit_split(length, withFacts ? 1 : 0) === 1;
    text = readText(m.promsplit_text(), m.promsplit_text_length());
    // The facts of a split asked for them; the hint of a failure.
    extra = ok && !withFacts ? '' : readText(m.promsplit_facts(), m.promsplit_facts_length());
    offset = ok ? -1 : m.promsplit_error_offset();
  } catch (e) {
    const why = discard();
    // The engine's stack ran out under a deeply nested query, before the
    // library's own guard (which watches the module's stack) stopped it:
    // the library's failure for a stack too small.
    if (e instanceof RangeError || e?.name === 'InternalError') {
      throw new ParseError(stackMessage(), null);
    }
    throw new Error(`promsplit: the WebAssembly module stopped on this query: ${why || e.message}`, {
      cause: e,
    });
  }
  if (!ok) {
    throw new ParseError(text, offset < 0 ? null : positionOf(query, offset), extra || null);
  }
  return { document: text, facts: extra, length };
}

// The library's JSON document for query, exactly as the C library writes it.
export function splitJSON(query) {
  return run(checked(query), false).document;
}

// The split tree of query, each node with its facts.
export function split(query) {
  const { document, facts, length } = run(checked(query), true);
  return treeOf(document, JSON.parse(facts), query, length);
}

// The facts' JSON as the library writes it: for the package's own tests,
// which hold it against the native library's. Not part of the API.
export function _factsJSON(query) {
  return run(checked(query), true).facts;
}

// Every node of query's split tree evaluated on a server (explain.js).
export async function explain(query, server, options) {
  return explainTree(split(query), server, options);
}

// Bytes of the module's heap in use: for the package's own tests, which
// check that calls leave it where it was. Not part of the API.
export function _heapInUse() {
  return wasm().promsplit_heap_in_use() >>> 0;
}

// Where the module comes from: for the package's Node.js entry, which reads
// promsplit.wasm rather than unpack the copy inside the self-contained
// script. Not part of the API.
export const _moduleFrom = moduleFrom;

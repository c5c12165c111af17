// The string literals of C++ sources, as the bytes they stand for: the
// project's C++ test tables are the largest store of hand-written queries
// (and messages, which are fine inputs too). Adjacent literals are joined,
// as the compiler joins them; comments and character literals are skipped.
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

const simpleEscapes = { n: 10, t: 9, r: 13, a: 7, b: 8, f: 12, v: 11, '\\': 92, '"': 34, "'": 39, '?': 63 };
const encoder = new TextEncoder();

// Appends the UTF-8 bytes of code point cp.
function pushCodePoint(bytes, cp) {
  bytes.push(...encoder.encode(String.fromCodePoint(cp)));
}

// Decodes the body of an ordinary literal (between its quotes).
function decodeBody(body) {
  const bytes = [];
  for (let i = 0; i < body.length; ) {
    const c = body[i];
    if (c !== '\\') {
      const cp = body.codePointAt(i);
      pushCodePoint(bytes, cp);
      i += cp > 0xffff ? 2 : 1;
      continue;
    }
    const e = body[i + 1];
    if (e in simpleEscapes) {
      bytes.push(simpleEscapes[e]);
      i += 2;
    } else if (e === 'x') {
      const m = /^[0-9a-fA-F]+/.exec(body.slice(i + 2));
      bytes.push(parseInt(m[0], 16) & 0xff);
      i += 2 + m[0].length;
    } else if (e === 'u' || e === 'U') {
      const n = e === 'u' ? 4 : 8;
      pushCodePoint(bytes, parseInt(body.slice(i + 2, i + 2 + n), 16));
      i += 2 + n;
    } else {
      const m = /^[0-7]{1,3}/.exec(body.slice(i + 1));
      bytes.push(parseInt(m[0], 8) & 0xff);
      i += 1 + m[0].length;
    }
  }
  return bytes;
}

// The literals of one source text, each as an array of bytes.
export function cppStringLiterals(source) {
  const literals = [];
  let current = null; // the bytes of the literal being joined
  let i = 0;
  const end = () => {
    if (current !== null) literals.push(Uint8Array.from(current));
    current = null;
  };
  while (i < source.length) {
    const rest = source.slice(i, i + 3);
    if (rest.startsWith('//')) {
      i = source.indexOf('\n', i);
      if (i < 0) break;
    } else if (rest.startsWith('/*')) {
      const close = source.indexOf('*/', i + 2);
      if (close < 0) break;
      i = close + 2;
    } else if (/^(u8)?R"/.test(rest) && !/[\w]/.test(source[i - 1] ?? '')) {
      const open = source.indexOf('"', i);
      const paren = source.indexOf('(', open);
      const close = `)${source.slice(open + 1, paren)}"`;
      const stop = source.indexOf(close, paren);
      if (stop < 0) throw new Error(`unterminated raw string literal at ${i}`);
      current ??= [];
      current.push(...encoder.encode(source.slice(paren + 1, stop)));
      i = stop + close.length;
      continue;
    } else if (source[i] === '"') {
      let j = i + 1;
      while (j < source.length && source[j] !== '"') j += source[j] === '\\' ? 2 : 1;
      current ??= [];
      current.push(...decodeBody(source.slice(i + 1, j)));
      i = j + 1;
      continue;
    } else if (source[i] === "'" && !/[0-9a-fA-F]/.test(source[i - 1] ?? '')) {
      // A character literal (a digit separator follows a digit).
      let j = i + 1;
      while (j < source.length && source[j] !== "'") j += source[j] === '\\' ? 2 : 1;
      end();
      i = j + 1;
      continue;
    } else if (!/\s/.test(source[i])) {
      end();
    }
    i++;
  }
  end();
  return literals;
}

// The literals of every .cc and .h file under dir.
export function cppStringLiteralsUnder(dir) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile() || !/\.(cc|h)$/.test(entry.name)) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    out.push(...cppStringLiterals(readFileSync(file, 'utf8')));
  }
  return out;
}

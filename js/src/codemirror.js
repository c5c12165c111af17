// The query language in CodeMirror 6 editors: highlighting of the dialect
// the library reads, and lint diagnostics that are the library's own errors
// at the place where its parse stopped.
//
// The library is passed in (the module of any of the package's entries), so
// that an app loads it once, from the entry it chose.
import { LanguageSupport, StreamLanguage } from '@codemirror/language';
import { linter } from '@codemirror/lint';

// Words with a meaning of their own wherever they stand, in any letter case.
const keywords = new Set([
  'and', 'or', 'unless', 'atan2', 'if', 'ifnot', 'default',
  'by', 'without', 'on', 'ignoring', 'group_left', 'group_right', 'bool',
  'offset', 'limit', 'keep_metric_names', 'with',
]);
const numberWords = new Set(['inf', 'nan']);

const identStart = /[A-Za-z_:\\]/;
const identRest = /^(?:[A-Za-z0-9_:.]|\\.)*/;
// Numbers in every notation, and durations such as 5m, 1h30m, -1.5h.
const number = /^(?:0[xX][0-9a-fA-F_]+|0[oO][0-7_]+|0[bB][01_]+|(?:\d[\d_]*\.?\d*|\.\d+)(?:[eE][+-]?\d+)?(?:(?:ms|[smhdwyi])(?:\d[\d_]*\.?\d*(?:ms|[smhdwyi]))*)?)/;
const operator = /^(?:==|!=|>=|<=|=~|!~|[-+*/%^<>=@])/;

function skipString(stream, quote) {
  let escaped = false;
  for (let c = stream.next(); c !== undefined && c !== null; c = stream.next()) {
    if (c === quote && !escaped) return;
    // A backquoted string has no escapes.
    escaped = quote !== '`' && c === '\\' && !escaped;
  }
}

// The tokenizer's state: how deep inside braces (label filters) it is.
const promsplitLanguageDefinition = {
  name: 'promql',
  startState: () => ({ braces: 0 }),
  copyState: (s) => ({ braces: s.braces }),
  token(stream, state) {
    if (stream.eatSpace()) return null;
    if (stream.peek() === '#') {
      stream.skipToEnd();
      return 'comment';
    }
    const c = stream.peek();
    if (c === '"' || c === "'" || c === '`') {
      stream.next();
      skipString(stream, c);
      return 'string';
    }
    if (/[0-9.]/.test(c) && stream.match(number)) return 'number';
    if (identStart.test(c)) {
      stream.next();
      stream.match(identRest);
      const word = stream.current().toLowerCase();
      if (numberWords.has(word)) return 'number';
      if (state.braces > 0) return 'labelName';
      if (keywords.has(word)) return 'keyword';
      // A call, or an aggregation with its grouping first: sum by (job) (x).
      if (stream.match(/^\s*(?:\(|(?:by|without)\s*\()/i, false)) return 'variableName.function';
      return 'variableName';
    }
    if (stream.match(operator)) return 'operator';
    stream.next();
    if (c === '{') state.braces++;
    else if (c === '}') state.braces = Math.max(0, state.braces - 1);
    return c === '(' || c === ')' || c === '[' || c === ']' || c === '{' || c === '}' ? 'bracket' : 'punctuation';
  },
  languageData: { commentTokens: { line: '#' }, closeBrackets: { brackets: ['(', '[', '{', '"', "'", '`'] } },
};

export const promsplitLanguage = StreamLanguage.define(promsplitLanguageDefinition);

// Highlighting of the dialect, for an editor's extensions.
export function promsplit() {
  return new LanguageSupport(promsplitLanguage);
}

// The library's verdict on text as CodeMirror diagnostics: none when it
// splits, else one error at the place where the parse stopped (the whole
// text when the error has no place, as one found expanding templates).
// The message is the library's, exactly; a hint, when the library gives
// one, follows on its own line.
export function promsplitDiagnostics(lib, text) {
  if (text.trim() === '') return [];
  try {
    lib.splitJSON(text);
    return [];
  } catch (e) {
    if (!(e instanceof lib.ParseError)) throw e;
    const message = e.hint ? `${e.message}\n${e.hint}` : e.message;
    if (e.index === null) return [{ from: 0, to: text.length, severity: 'error', source: 'promsplit', message }];
    // One character under the place, so that the mark shows; at the end of
    // the text it is the end itself.
    const from = Math.min(e.index, text.length);
    const to = from < text.length ? from + (text.codePointAt(from) > 0xffff ? 2 : 1) : from;
    return [{ from, to, severity: 'error', source: 'promsplit', message }];
  }
}

// A linter extension over promsplitDiagnostics; config goes to @codemirror/lint
// (delay, needsRefresh, ...).
export function promsplitLint(lib, config = {}) {
  return linter((view) => promsplitDiagnostics(lib, view.state.doc.toString()), { delay: 200, ...config });
}

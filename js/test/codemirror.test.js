// The CodeMirror extension: the dialect's tokens, and the library's errors
// as diagnostics at the right UTF-16 places.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { StringStream } from '@codemirror/language';
import * as lib from 'promsplit';
import { promsplitDiagnostics, promsplitLanguage } from '../dist/codemirror.mjs';

// The tokens of one line as [text, style] pairs, white space left out.
function tokens(line) {
  const parser = promsplitLanguage.streamParser;
  const state = parser.startState(2);
  const stream = new StringStream(line, 2, 2);
  const out = [];
  while (!stream.eol()) {
    const style = parser.token(stream, state);
    if (style !== null) out.push([stream.current(), style]);
    stream.start = stream.pos;
  }
  return out;
}

test('the tokenizer tells the dialect apart', () => {
  const cases = [
    ['sum by (job) (rate(x{a=~"5.."}[1h30m])) > 0x1F', [
      ['sum', 'variableName.function'], ['by', 'keyword'], ['(', 'bracket'], ['job', 'variableName'], [')', 'bracket'],
      ['(', 'bracket'], ['rate', 'variableName.function'], ['(', 'bracket'], ['x', 'variableName'], ['{', 'bracket'],
      ['a', 'labelName'], ['=~', 'operator'], ['"5.."', 'string'], ['}', 'bracket'], ['[', 'bracket'],
      ['1h30m', 'number'], [']', 'bracket'], [')', 'bracket'], [')', 'bracket'], ['>', 'operator'], ['0x1F', 'number'],
    ]],
    ["a OR on(x) 'it\\'s' # note", [
      ['a', 'variableName'], ['OR', 'keyword'], ['on', 'keyword'], ['(', 'bracket'], ['x', 'variableName'],
      [')', 'bracket'], ["'it\\'s'", 'string'], ['# note', 'comment'],
    ]],
    ['`a\\` + -Inf', [['`a\\`', 'string'], ['+', 'operator'], ['-', 'operator'], ['Inf', 'number']]],
  ];
  for (const [line, want] of cases) assert.deepEqual(tokens(line), want, line);
});

test('diagnostics: none for a query, one at the place where the parse stopped', () => {
  const at = (from, to, message) => [{ from, to, severity: 'error', source: 'promsplit', message }];
  const cases = [
    ['a > 1 or b', []],
    ['   ', []],
    ['a b', at(2, 3, 'unparsed data left: "b"')],
    // At the end the mark is the end itself.
    ['sum(x', at(5, 5, promsplitMessage('sum(x'))],
    // An index in UTF-16 units, a character of two of them marked whole.
    ['{a="😀"} 😀', at(9, 11, promsplitMessage('{a="😀"} 😀'))],
    // No place: the whole text.
    ['with (f(x) = x) f(1, 2)', at(0, 23, 'cannot expand WITH expressions: invalid number of args for "f"; got 2; want 1')],
  ];
  for (const [query, want] of cases) assert.deepEqual(promsplitDiagnostics(lib, query), want, query);
});

test('a hint the library gives follows the message', () => {
  class ParseError extends Error {}
  const hinting = {
    ParseError,
    splitJSON() {
      throw Object.assign(new ParseError('unexpected end'), { index: 4, hint: 'the ( at 1:4 is never closed' });
    },
  };
  assert.equal(promsplitDiagnostics(hinting, 'sum(x')[0].message, 'unexpected end\nthe ( at 1:4 is never closed');
});

function promsplitMessage(query) {
  try {
    lib.splitJSON(query);
  } catch (e) {
    return e.message;
  }
  throw new Error(`${query} splits`);
}

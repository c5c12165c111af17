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

// Templates that double 22 times: past the library's bound on expansion,
// an error with no place.
const bomb = `with (${Array.from({ length: 22 }, (_, i) => `t${i + 1} = ${i ? `t${i}` : 'x'} or ${i ? `t${i}` : 'x'}`).join(', ')}) t22`;

test('diagnostics: none for a query, one at the place where the parse stopped', () => {
  const at = (from, to, message) => [{ from, to, severity: 'error', source: 'promsplit', message }];
  const cases = [
    ['a > 1 or b', []],
    ['   ', []],
    ['a b', at(2, 3, 'unparsed data left: "b"')],
    // At the end the mark is the end itself; a hint follows the message.
    ['sum(x', at(5, 5, 'argList: unexpected token ""; want ",", ")"; unparsed data: ""\nthe "(" at 1:4 is never closed: the query ends before its ")"')],
    // An index in UTF-16 units, a character of two of them marked whole.
    ['{a="😀"} 😀', at(9, 11, promsplitMessage('{a="😀"} 😀'))],
    // An error of expansion at its construct, the template use.
    ['with (f(x) = x) f(1, 2)', at(16, 17, 'cannot expand WITH expressions: invalid number of args for "f"; got 2; want 1')],
    // No place (a limit of the library): the whole text.
    [bomb, at(0, bomb.length, promsplitMessage(bomb))],
  ];
  for (const [query, want] of cases) assert.deepEqual(promsplitDiagnostics(lib, query), want, query);
});

function promsplitMessage(query) {
  try {
    lib.splitJSON(query);
  } catch (e) {
    return e.hint ? `${e.message}\n${e.hint}` : e.message;
  }
  throw new Error(`${query} splits`);
}

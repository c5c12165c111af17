// Where a failed parse stopped, in the units each reader needs. The library
// gives a byte offset into the query's UTF-8 text; an editor wants a line
// and a column (both from 1, the column counted in characters, that is
// code points) and an index into the JavaScript string (UTF-16 code units,
// for slice and setSelectionRange).

// The position of byte offset `offset` of the UTF-8 encoding of `query`.
// An offset inside a character stands for that character.
export function positionOf(query, offset) {
  let line = 1;
  let column = 1;
  let bytes = 0;
  let index = 0;
  while (bytes < offset && index < query.length) {
    const c = query.codePointAt(index);
    // A lone surrogate is written as U+FFFD, three bytes, like any other
    // code point below U+10000.
    bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    index += c > 0xffff ? 2 : 1;
    if (c === 0x0a) {
      line++;
      column = 1;
    } else {
      column++;
    }
  }
  return { offset, line, column, index };
}

// The error that a query the library rejects raises.
export class ParseError extends Error {
  // message: the library's message, exactly. position: the error's place
  // (see positionOf): where the parse stopped, else the construct at fault
  // (a label filter whose regexp does not compile, a template use); null
  // for an error that belongs to no construct (a limit of the library).
  // hint: a hint in plain words for the usual mistakes, or null.
  constructor(message, position, hint = null) {
    super(message);
    this.name = 'ParseError';
    this.offset = position === null ? null : position.offset;
    this.line = position === null ? null : position.line;
    this.column = position === null ? null : position.column;
    this.index = position === null ? null : position.index;
    this.hint = hint;
  }
}

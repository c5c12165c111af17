// The error that a query the library rejects raises.
export class ParseError extends Error {
  // message: the library's message, exactly. position: where the parse
  // stopped (see positionOf), or null for an error that has no place in
  // the query, such as one found while expanding WITH templates.
  constructor(message, position) {
    super(message);
    this.name = 'ParseError';
    this.offset = position === null ? null : position.offset;
    this.line = position === null ? null : position.line;
    this.column = position === null ? null : position.column;
    this.index = position === null ? null : position.index;
  }
}

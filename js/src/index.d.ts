/**
 * promsplit: the logical structure of a query in an extended PromQL
 * dialect, split at `and` / `or` / `unless` (recursively) and at the
 * comparisons (one level), with each part's canonical text.
 */

/** A binary operation's modifier: `on` / `ignoring`, or `group_left` / `group_right`. */
export interface Modifier {
  /** The modifier word in lower case; `""` when the operation has none. */
  readonly op: string;
  /**
   * The label names of its list, in order, repeats removed; `null` when it
   * has no list or its list was written empty (`on()`), `[]` when WITH
   * expansion made the list empty.
   */
  readonly args: readonly string[] | null;
}

/** The operator of a split node. */
export type SplitOperator = 'and' | 'or' | 'unless' | '==' | '!=' | '>' | '<' | '>=' | '<=';

/** What every node of the split tree has. */
interface NodeBase {
  /** The canonical query text of the whole sub-expression. */
  readonly code: string;
}

/**
 * A split node: an operation cut at `and`, `or`, `unless` or a comparison.
 * Both operands are nodes; those of a comparison are leaves.
 */
export interface SplitNode extends NodeBase {
  readonly isBinaryOp: true;
  /** The left operand's node. */
  readonly left: Expression;
  /** The right operand's node. */
  readonly right: Expression;
  /** The operator, in lower case. */
  readonly op: SplitOperator;
  /** `on (...)` / `ignoring (...)`. */
  readonly groupModifier: Modifier;
  /** `group_left (...)` / `group_right (...)`. */
  readonly joinModifier: Modifier;
}

/** A part that is not split further. */
export interface Leaf extends NodeBase {
  readonly isBinaryOp: false;
  readonly left: null;
  readonly right: null;
  readonly op: '';
  /** Always `{ op: "", args: null }`. */
  readonly groupModifier: Modifier;
  /** Always `{ op: "", args: null }`. */
  readonly joinModifier: Modifier;
}

/** A node of the split tree: test `isBinaryOp` to tell which. */
export type Expression = SplitNode | Leaf;

/**
 * The split tree of `query`. Every node, modifier and label list is frozen.
 *
 * @throws {ParseError} when the library rejects the query.
 * @throws {TypeError} when `query` is not a string, or contains a NUL character.
 */
export function split(query: string): Expression;

/**
 * The JSON document of `query`, byte for byte as the C library writes it
 * (snake_case members, `<`, `>` and `&` escaped, no white space).
 *
 * @throws {ParseError} when the library rejects the query.
 * @throws {TypeError} when `query` is not a string, or contains a NUL character.
 */
export function splitJSON(query: string): string;

/** The library rejected the query. */
export class ParseError extends Error {
  /** The library's message, exactly as the C library gives it. */
  readonly message: string;
  readonly name: 'ParseError';
  /**
   * The byte offset into the query's UTF-8 text where the parse stopped;
   * `null` when the error has no place in the query (WITH expansion, a
   * regular expression that does not compile).
   */
  readonly offset: number | null;
  /** The line of `offset`, from 1 (only a line feed ends a line); `null` as `offset`. */
  readonly line: number | null;
  /** The column of `offset`, from 1, counted in characters (code points); `null` as `offset`. */
  readonly column: number | null;
  /** `offset` as an index into the query string (UTF-16 code units); `null` as `offset`. */
  readonly index: number | null;
}

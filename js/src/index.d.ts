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

/**
 * What a node is: for a split node the class of its operator, for a leaf
 * the construct at its top (`offset` and `@` alone keep the kind of what
 * they apply to).
 *
 * - `logical`: `and`, `or`, `unless`; `comparison`: `==`, `!=`, `>`, `<`, `>=`, `<=`
 * - `selector`: a series selector, with or without a range, `offset` or `@`
 * - `subquery`: a range with a step (`[5m:1m]`, `[5m:]`) or over what is not a selector
 * - `number`, `string` (strings joined with `+` too), `duration` (as an operand)
 * - `function`: a call; `aggregation`: a call of an aggregate function
 * - `operation`: arithmetic, a set or comparison operation below the split level, a unary minus
 * - `list`: parentheses that hold no expression, or two or more
 */
export type Kind =
  | 'logical'
  | 'comparison'
  | 'selector'
  | 'subquery'
  | 'number'
  | 'string'
  | 'duration'
  | 'function'
  | 'aggregation'
  | 'operation'
  | 'list';

/** A node of the split tree. */
export interface Expression {
  /** True for a split node (an operation), false for a leaf. */
  readonly isBinaryOp: boolean;
  /** The left operand's node; `null` in a leaf. */
  readonly left: Expression | null;
  /** The right operand's node; `null` in a leaf. */
  readonly right: Expression | null;
  /**
   * The operator of a split node, in lower case: `and`, `or`, `unless`,
   * `==`, `!=`, `>`, `<`, `>=`, `<=`; `""` in a leaf.
   */
  readonly op: string;
  /** `on (...)` / `ignoring (...)` of a split node. */
  readonly groupModifier: Modifier;
  /** `group_left (...)` / `group_right (...)` of a split node. */
  readonly joinModifier: Modifier;
  /** The canonical query text of the whole sub-expression. */
  readonly code: string;
  /** What the node is. */
  readonly kind: Kind;
  /**
   * `[start, end]`: indices into the query string (UTF-16 code units) such
   * that `query.slice(start, end)` is the text the node comes from, without
   * parentheses around it. Whatever a WITH template (or a built-in one)
   * makes spans the template's use in the query's body.
   */
  readonly span: readonly [number, number];
  /** The metric names the node reads after expansion, sorted, each once. */
  readonly metrics: readonly string[];
  /** True for a comparison with the `bool` modifier. */
  readonly bool: boolean;
}

/**
 * The split tree of `query`, each node with its facts. Every node, modifier,
 * span and list is frozen.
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
   * The byte offset into the query's UTF-8 text of the error's place: where
   * the parse stopped, else the construct at fault (the label filter of a
   * regular expression that does not compile or of an unquoted value, a
   * template use); `null` when the error belongs to no construct (a limit
   * of the library).
   */
  readonly offset: number | null;
  /** The line of `offset`, from 1 (only a line feed ends a line); `null` as `offset`. */
  readonly line: number | null;
  /** The column of `offset`, from 1, counted in characters (code points); `null` as `offset`. */
  readonly column: number | null;
  /** `offset` as an index into the query string (UTF-16 code units); `null` as `offset`. */
  readonly index: number | null;
  /**
   * A hint in plain words for the usual mistakes (a bracket left open, `=`
   * for `==`, a mistyped duration, an unquoted label value, a dashboard
   * variable or alert template text in the query), or `null`.
   */
  readonly hint: string | null;
}

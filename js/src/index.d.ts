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
export type Kind = SplitKind | LeafKind;
/** The kind of a split node. */
export type SplitKind = 'logical' | 'comparison';
/** The kind of a leaf. */
export type LeafKind =
  | 'selector'
  | 'subquery'
  | 'number'
  | 'string'
  | 'duration'
  | 'function'
  | 'aggregation'
  | 'operation'
  | 'list';

/** The operator of a split node. */
export type SplitOperator = 'and' | 'or' | 'unless' | '==' | '!=' | '>' | '<' | '>=' | '<=';

/** What every node of the split tree has. */
interface NodeBase {
  /** The canonical query text of the whole sub-expression. */
  readonly code: string;
  /**
   * `[start, end]`: indices into the query string (UTF-16 code units) such
   * that `query.slice(start, end)` is the text the node comes from, without
   * parentheses around it. Whatever a WITH template (or a built-in one)
   * makes spans the template's use in the query's body.
   */
  readonly span: readonly [number, number];
  /** The metric names the node reads after expansion, sorted, each once. */
  readonly metrics: readonly string[];
}

/**
 * A split node: an operation cut at `and`, `or`, `unless` or a comparison.
 * Both operands are nodes; those of a comparison are leaves.
 */
export interface SplitNode extends NodeBase {
  readonly isBinaryOp: true;
  /** What the node is: the class of its operator. */
  readonly kind: SplitKind;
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
  /** True for a comparison with the `bool` modifier. */
  readonly bool: boolean;
}

/** A part that is not split further. */
export interface Leaf extends NodeBase {
  readonly isBinaryOp: false;
  /** What the node is: the construct at its top. */
  readonly kind: LeafKind;
  readonly left: null;
  readonly right: null;
  readonly op: '';
  /** Always `{ op: "", args: null }`. */
  readonly groupModifier: Modifier;
  /** Always `{ op: "", args: null }`. */
  readonly joinModifier: Modifier;
  readonly bool: false;
}

/** A node of the split tree: test `isBinaryOp` to tell which. */
export type Expression = SplitNode | Leaf;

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

/**
 * What the server answered for one node of the split tree. `error` alone
 * when it did not answer; otherwise the members that apply, under the names
 * of `promsplit explain --json` and the Python package's `Result`.
 */
export interface Result {
  /** Series in the result; 1 for a scalar or a string. */
  readonly series?: number;
  /** The result type: `vector`, `scalar`, `string` or `matrix` (over a range, always `matrix`). */
  readonly type?: 'vector' | 'scalar' | 'string' | 'matrix';
  /** The smallest value other than NaN (NaN when every value is NaN); absent without values. */
  readonly min?: number;
  /** The largest value other than NaN. */
  readonly max?: number;
  /** Over a range: how many series have a sample at each step, the first step first. */
  readonly steps?: readonly number[];
  /** A comparison: the series of the side it filters (the vector one; the right one with `group_right`). */
  readonly compared?: number;
  /** A comparison without `bool`: the series it kept. */
  readonly kept?: number;
  /** Two vectors (but for `or`): the series of that side that found a match on the other. */
  readonly matched?: number;
  /** Labels of `on (...)` of which no value is on both sides. */
  readonly unmatched?: readonly string[];
  /**
   * Why the result is empty: `left` / `right` (that operand is empty; for
   * `unless`, `right` means it matched every series), `both`, `matching`
   * (no series found a match), `comparison` (the comparison held for none).
   */
  readonly emptied?: 'left' | 'right' | 'both' | 'matching' | 'comparison';
  /** Why the server did not answer the node (its own error, a timeout, a reply that is not the API's). */
  readonly error?: string;
}

/** A node of the split tree with its result. */
export interface ExplainedExpression extends Omit<Expression, 'left' | 'right'> {
  readonly left: ExplainedExpression | null;
  readonly right: ExplainedExpression | null;
  /** `null` when the node was not sent (past the first 200 nodes). */
  readonly result: Result | null;
}

export interface Explanation {
  readonly tree: ExplainedExpression;
  /**
   * `fires with 2 series`, `does not fire: the right side of \`and on(job)\`
   * is empty: ...`, `cannot tell: ...`; over a range `fires at 3 of 11
   * steps, with up to 2 series` or `does not fire at any of the 11 steps`.
   */
  readonly verdict: string;
  /** `null` when the server did not evaluate the whole query. */
  readonly fires: boolean | null;
  /** Nodes in the tree. */
  readonly nodes: number;
  /** Nodes sent to the server (at most 200). */
  readonly sent: number;
}

export interface ExplainOptions {
  /** When to evaluate: Unix seconds, an RFC 3339 text or a Date; now when absent. */
  time?: number | string | Date;
  /** Evaluate at every `step` over this long before `time`: seconds, or a duration such as `1h`. */
  range?: number | string;
  step?: number | string;
  /** Headers for every request, e.g. `{ Authorization: 'Bearer TOKEN' }`. */
  headers?: Record<string, string>;
  /** The longest wait for one node's answer, in seconds (default 30). */
  timeout?: number;
  /** Stops every request. */
  signal?: AbortSignal;
  /** The fetch to use (default the global one). */
  fetch?: typeof fetch;
}

/**
 * Evaluates every node of the split tree of `query` on `server` (the base
 * URL of a Prometheus-compatible HTTP API) and returns the tree with each
 * node's result and a verdict. At most 4 requests are in flight and at most
 * 200 nodes are sent; a node the server does not answer has the error in
 * its result, and the others go on.
 *
 * @throws {ParseError} when the library rejects the query.
 * @throws {ServerUnreachableError} when no connection can be made (in a
 *   browser, also when the server does not allow cross-origin requests).
 * @throws {TypeError | RangeError} for bad arguments.
 */
export function explain(query: string, server: string, options?: ExplainOptions): Promise<Explanation>;

/** The server cannot be reached. */
export class ServerUnreachableError extends Error {
  readonly name: 'ServerUnreachableError';
}

// The declarations as a user's TypeScript sees them, through the package's
// own name and exports: this file must compile under strict checking, and
// each line marked @ts-expect-error must not.
import {
  ParseError,
  ServerUnreachableError,
  explain,
  split,
  splitJSON,
  type ExplainedExpression,
  type Explanation,
  type Expression,
  type Kind,
  type Leaf,
  type Modifier,
  type Result,
  type SplitNode,
} from 'promsplit';

const tree: Expression = split('a > 1 or b');
const op: string = tree.op;
const left: Expression | null = tree.left;
const group: Modifier = tree.groupModifier;
const labels: readonly string[] | null = group.args;
const text: string = splitJSON('up');
const kind: Kind = tree.kind;
const [start, end]: readonly [number, number] = tree.span;
const metrics: readonly string[] = tree.metrics;
const isBool: boolean = tree.bool;
// @ts-expect-error kinds are a closed set
const notAKind: Kind = 'call';
// @ts-expect-error the facts are read-only too
tree.metrics.push('x');

// @ts-expect-error the tree is read-only
tree.code = 'x';
// @ts-expect-error so are the label lists
tree.joinModifier.args?.push('x');
// @ts-expect-error left may be null
tree.left.code;

// Narrowing on isBinaryOp tells a split node from a leaf.
function codes(e: Expression): string[] {
  if (e.isBinaryOp) {
    const node: SplitNode = e;
    const splitKind: 'logical' | 'comparison' = node.kind;
    console.log(splitKind);
    return [...codes(node.left), ...codes(e.right)];
  }
  const leaf: Leaf = e;
  // @ts-expect-error a leaf has no operands
  leaf.left.code;
  // @ts-expect-error nor an operator's kind
  const leafKind: 'logical' = leaf.kind;
  console.log(leafKind);
  return [leaf.code];
}

try {
  split('a b');
} catch (e) {
  if (e instanceof ParseError) {
    const where: number | null = e.offset;
    const line: number | null = e.line;
    const column: number | null = e.column;
    const index: number | null = e.index;
    const message: string = e.message;
    const hint: string | null = e.hint;
    console.log(where, line, column, index, message, hint);
  }
}

// @ts-expect-error queries are strings
split(42);

console.log(op, left, labels, text, codes(tree), kind, start, end, metrics, isBool, notAKind);

// The CodeMirror extension takes the package's module.
import * as promsplit from 'promsplit';
import { promsplitDiagnostics, promsplitLint } from 'promsplit/codemirror';
const lint = promsplitLint(promsplit, { delay: 100 });
const diagnostics = promsplitDiagnostics(promsplit, 'a b');
console.log(lint, diagnostics[0]?.from);

async function explained(): Promise<void> {
  const e: Explanation = await explain('a > 1 or b', 'http://localhost:9090', {
    time: new Date(),
    range: '1h',
    step: 60,
    headers: { Authorization: 'Bearer t' },
  });
  const fires: boolean | null = e.fires;
  const r: Result | null = e.tree.result;
  const series: number | undefined = r?.series;
  const steps: readonly number[] | undefined = r?.steps;
  const left: ExplainedExpression | null = e.tree.left;
  // @ts-expect-error results are read-only
  if (r) r.series = 1;
  // @ts-expect-error emptied is one of five words
  const why: 'nothing' | undefined = r?.emptied;
  try {
    await explain('up', 'http://localhost:9090');
  } catch (err) {
    if (err instanceof ServerUnreachableError) console.log(err.message, fires, series, steps, left, why);
  }
}
explained();

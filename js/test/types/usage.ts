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
  type Modifier,
  type Result,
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

function codes(e: Expression): string[] {
  return e.isBinaryOp && e.left && e.right ? [...codes(e.left), ...codes(e.right)] : [e.code];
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

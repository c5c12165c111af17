"""explain(): every node of a query's split tree evaluated on a server, and
what the answers say — each node's series, what each split step did with
its operands' series, and a verdict on top. The same results, under the
same names, as ``promsplit explain --json`` and the JavaScript package's
``explain``.
"""

from __future__ import annotations

import re
from concurrent.futures import ThreadPoolExecutor
from typing import Final, Iterator, NamedTuple, Optional, Tuple

from ._query_api import (
    Answer,
    Evaluation,
    Moment,
    Reply,
    ServerUnreachableError,
    Span,
    duration_ms,
    post,
    read_answer,
    time_ms,
)
from ._tree import Expression, Modifier, walk_tree

MAX_NODES: Final = 200
IN_FLIGHT: Final = 4
MAX_STEPS: Final = 11_000
_COMPARISONS: Final = frozenset(("==", "!=", ">", "<", ">=", "<="))
_HEADER_NAME: Final = re.compile(r"[!#$%&'*+.^_`|~0-9A-Za-z-]+")


class Result(NamedTuple):
    """What the server answered for one node.

    ``error`` is set (and nothing else) when the server did not answer it.
    Otherwise ``series`` is the number of series (1 for a scalar or a
    string), ``type`` the result type, ``min`` and ``max`` the range of the
    values other than NaN (NaN when there are only NaNs), and over a range
    ``steps`` the series count at each step. For a split node evaluated at
    a moment: ``compared`` (comparisons: the series of the side it filters),
    ``kept`` (comparisons without bool: the series it kept), ``matched``
    (two vectors, but for ``or``: the series of that side with a match on
    the other), ``unmatched`` (labels of ``on(...)`` that no value matched
    on both sides), ``emptied`` (why the result is empty: "left", "right",
    "both", "matching" or "comparison").
    """

    series: Optional[int] = None
    type: Optional[str] = None
    min: Optional[float] = None
    max: Optional[float] = None
    steps: Optional[Tuple[int, ...]] = None
    compared: Optional[int] = None
    kept: Optional[int] = None
    matched: Optional[int] = None
    unmatched: Optional[Tuple[str, ...]] = None
    emptied: Optional[str] = None
    error: Optional[str] = None


class ExplainedExpression(NamedTuple):
    """A node of the split tree (the members of Expression) with its result:
    None when the node was not sent (past the first 200 nodes)."""

    is_binary_op: bool
    left: Optional[ExplainedExpression]
    right: Optional[ExplainedExpression]
    op: str
    group_modifier: Modifier
    join_modifier: Modifier
    code: str
    result: Optional[Result]

    def walk(self) -> Iterator[ExplainedExpression]:
        """Yields every node, parents before children, left before right."""
        return walk_tree(self)


class Explanation(NamedTuple):
    """The explained tree, and the verdict on top: ``fires`` is True, False,
    or None when the server did not evaluate the whole query. ``nodes`` is
    the number of nodes, ``sent`` how many were sent."""

    tree: ExplainedExpression
    verdict: str
    fires: Optional[bool]
    nodes: int
    sent: int


def explain(
    query: str | bytes,
    server: str,
    time: Moment = None,
    *,
    range: Optional[Span] = None,  # noqa: A002 - the name the tool's option has
    step: Optional[Span] = None,
    headers: Optional[dict[str, str]] = None,
    timeout: float = 30.0,
) -> Explanation:
    """Evaluates every node of the split tree of ``query`` on ``server``
    (the base URL of a Prometheus-compatible HTTP API) at ``time`` (Unix
    seconds, an RFC 3339 text or an aware datetime; None for now), or with
    ``range`` and ``step`` (seconds, or durations such as "1h" and "1m") at
    every step over the range before it.

    ``headers`` go with every request (``{"Authorization": "Bearer T"}``);
    ``timeout`` bounds the wait for each node, in seconds. At most 4
    requests are in flight, and at most 200 nodes are sent. A node the
    server does not answer has the error in its result; the others go on.

    Raises ParseError as ``split`` does, ServerUnreachableError (an OSError)
    when no connection can be made, ValueError for bad arguments.
    """
    from . import split  # the package's own entry, which loads the library

    if not server.lower().startswith(("http://", "https://")):
        raise ValueError(f"server wants an http:// or https:// URL, not {server!r}")
    if (range is None) != (step is None):
        raise ValueError("range and step go together")
    evaluation = Evaluation(time_ms(time))
    if range is not None and step is not None:
        range_ms, step_ms = duration_ms(range, "range"), duration_ms(step, "step")
        if step_ms == 0:
            raise ValueError("step wants a duration such as 5m or 1h30m, not 0")
        if range_ms // step_ms + 1 > MAX_STEPS:
            raise ValueError(f"range / step makes more than {MAX_STEPS} steps")
        evaluation = Evaluation(evaluation.time_ms, range_ms, step_ms)
    if not 0 < timeout <= 86400:
        raise ValueError("timeout wants seconds (more than 0, at most a day)")
    timeout_ms = max(1, round(timeout * 1000))
    sent_headers = dict(headers or {})
    for name, value in sent_headers.items():
        if not _HEADER_NAME.fullmatch(name) or any(c in value for c in "\r\n\0"):
            raise ValueError(f"headers: not a valid header: {name!r}: {value!r}")

    tree = split(query)
    nodes = list(tree.walk())
    sent = nodes[:MAX_NODES]
    codes = list(dict.fromkeys(n.code for n in sent))

    def ask(code: str) -> Answer:
        reply = post(server, evaluation, code, sent_headers, timeout_ms)
        return read_answer(reply, evaluation) if isinstance(reply, Reply) else reply

    def ask_other(code: str) -> Answer:
        try:
            return ask(code)
        except ServerUnreachableError as e:
            return Answer(error=str(e))

    # The root goes first, alone: a server that cannot be reached is told
    # once, not on every node.
    try:
        answers = {codes[0]: ask(codes[0])}
    except ServerUnreachableError as e:
        raise ServerUnreachableError(f"cannot reach {server}: {e}") from e
    with ThreadPoolExecutor(max_workers=IN_FLIGHT) as pool:
        answers.update(zip(codes[1:], pool.map(ask_other, codes[1:])))

    index = {id(n): i for i, n in enumerate(sent)}
    results = _analyze(sent, [answers[n.code] for n in sent], evaluation, index)
    verdict, fires = _verdict(sent, results, evaluation, index)
    return Explanation(_explained(tree, results, index), verdict, fires, len(nodes), len(sent))


class _Step(NamedTuple):
    answer: Answer
    is_bool: bool = False
    compared: Optional[int] = None
    kept: Optional[int] = None
    matched: Optional[int] = None
    unmatched: Tuple[str, ...] = ()
    emptied: Optional[str] = None


def _signature(labels: dict[str, str], group: Modifier) -> tuple[object, ...]:
    if group.op == "on":
        return tuple(labels.get(name, "") for name in group.args or ())
    ignored = set(group.args or ()) if group.op == "ignoring" else set()
    return tuple(sorted((k, v) for k, v in labels.items() if k != "__name__" and k not in ignored))


def _count_matched(side: Answer, other: Answer, group: Modifier) -> int:
    keys = {_signature(labels, group) for labels in other.labels}
    return sum(_signature(labels, group) in keys for labels in side.labels)


def _unmatched(left: Answer, right: Answer, group: Modifier) -> Tuple[str, ...]:
    if group.op != "on" or left.series == 0 or right.series == 0:
        return ()
    return tuple(
        name for name in group.args or ()
        if not {lb.get(name, "") for lb in left.labels} & {lb.get(name, "") for lb in right.labels}
    )


def _step(node: Expression, own: Answer, left: Answer, right: Answer, is_bool: bool) -> _Step:
    left_vector, right_vector = left.type == "vector", right.type == "vector"
    vectors, empty = left_vector and right_vector, own.series == 0
    if node.op in _COMPARISONS:
        if not left_vector and not right_vector:
            return _Step(own, is_bool)
        right_side = not left_vector or (vectors and node.join_modifier.op == "group_right")
        side, other = (right, left) if right_side else (left, right)
        matched = _count_matched(side, other, node.group_modifier) if vectors else None
        emptied = None
        if empty:
            if side.series == 0:
                emptied = "right" if right_side else "left"
            elif vectors and other.series == 0:
                emptied = "left" if right_side else "right"
            elif vectors and matched == 0:
                emptied = "matching"
            else:
                emptied = "comparison"
        return _Step(own, is_bool, side.series, None if is_bool else own.series, matched,
                     _unmatched(left, right, node.group_modifier) if vectors else (), emptied)
    if not vectors:
        return _Step(own)
    if node.op == "or":
        return _Step(own, emptied="both" if empty else None)
    emptied = None
    if empty:
        if left.series == 0:
            emptied = "both" if node.op == "and" and right.series == 0 else "left"
        elif node.op == "unless" or right.series == 0:
            emptied = "right"
        else:
            emptied = "matching"
    return _Step(own, matched=_count_matched(left, right, node.group_modifier),
                 unmatched=_unmatched(left, right, node.group_modifier), emptied=emptied)


def _analyze(sent: list[Expression], answers: list[Answer], evaluation: Evaluation,
             index: dict[int, int]) -> list[_Step]:
    steps = []
    for i, node in enumerate(sent):
        own = answers[i]
        if not node.is_binary_op:
            steps.append(_Step(own))
            continue
        li, ri = index.get(id(node.left)), index.get(id(node.right))
        if li is None or ri is None:
            steps.append(_Step(own))
            continue
        is_bool = bool(node.bool)
        left, right = answers[li], answers[ri]
        if evaluation.range_ms is not None or own.error or left.error or right.error:
            steps.append(_Step(own, is_bool))
            continue
        steps.append(_step(node, own, left, right, is_bool))
    return steps


def _result(step: _Step) -> Result:
    a = step.answer
    if a.error is not None:
        return Result(error=a.error)
    return Result(a.series, a.type, a.min, a.max, a.steps, step.compared, step.kept, step.matched,
                  step.unmatched or None, step.emptied)


def _explained(tree: Expression, steps: list[_Step], index: dict[int, int]) -> ExplainedExpression:
    """The tree with results, built children first with an explicit stack."""
    done: dict[int, ExplainedExpression] = {}
    stack: list[tuple[Expression, bool]] = [(tree, False)]
    while stack:
        node, children_done = stack.pop()
        if node.is_binary_op and not children_done:
            stack.append((node, True))
            stack += [(c, False) for c in (node.right, node.left) if c is not None]
            continue
        i = index.get(id(node))
        done[id(node)] = ExplainedExpression(
            node.is_binary_op,
            done.pop(id(node.left)) if node.left is not None else None,
            done.pop(id(node.right)) if node.right is not None else None,
            node.op, node.group_modifier, node.join_modifier, node.code,
            None if i is None else _result(steps[i]),
        )
    return done[id(tree)]


def _label(node: Expression, is_bool: bool) -> str:
    label = node.op + (" bool" if is_bool else "")
    for m in (node.group_modifier, node.join_modifier):
        if m.op:
            label += " " + m.op + ("" if m.args is None else "(" + ", ".join(m.args) + ")")
    return label


def _quoted(code: str, width: int = 60) -> str:
    if len(code) > width:
        head = (width - 1) // 2
        code = code[:head] + "\u2026" + code[len(code) - (width - 1 - head):]
    return f"`{code}`"


def _reason(sent: list[Expression], steps: list[_Step], index: dict[int, int]) -> str:
    out, i = "", 0
    while True:
        node, step = sent[i], steps[i]
        if not node.is_binary_op or step.emptied is None:
            return out + _quoted(node.code) + " has no series"
        assert node.left is not None and node.right is not None
        op = _quoted(_label(node, step.is_bool))
        if step.emptied in ("left", "right"):
            if step.emptied == "right" and node.op == "unless":
                n = steps[index[id(node.left)]].answer.series
                return out + f"the right side of {op} matched all {n} series of the left side"
            out += f"the {step.emptied} side of {op} is empty: "
            i = index[id(node.left if step.emptied == "left" else node.right)]
        elif step.emptied == "both":
            return out + f"both sides of {op} are empty"
        elif step.emptied == "matching":
            out += f"no series of the two sides of {op} match"
            if step.unmatched:
                word = "label" if len(step.unmatched) == 1 else "labels"
                out += f" ({word} {', '.join(step.unmatched)} matched nothing)"
            return out
        else:
            return out + f"{_quoted(node.code)} kept none of {step.compared} series"


def _verdict(sent: list[Expression], steps: list[_Step], evaluation: Evaluation,
             index: dict[int, int]) -> tuple[str, Optional[bool]]:
    root = steps[0].answer
    if root.error is not None:
        return f"cannot tell: the server did not evaluate the query: {root.error}", None
    if root.steps is not None:
        firing = sum(1 for c in root.steps if c > 0)
        count = f"{len(root.steps)} step" + ("" if len(root.steps) == 1 else "s")
        if firing == 0:
            return f"does not fire at any of the {count}", False
        return f"fires at {firing} of {count}, with up to {max(root.steps)} series", True
    if root.series > 0:
        return f"fires with {root.series} series", True
    return "does not fire: " + _reason(sent, steps, index), False


__all__ = ["Explanation", "ExplainedExpression", "Result", "ServerUnreachableError", "explain"]

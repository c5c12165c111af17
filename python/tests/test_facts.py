"""The facts of each node: kind, span, metrics and bool, beside the seven
members that the tree always had."""

from __future__ import annotations

import copy
import pickle

import pytest

import promsplit

BAR = 'sum(rate(x[5m])) by (job) > bool 1 and on(job) up{job="a"}'


def test_facts_of_each_node() -> None:
    tree = promsplit.split(BAR)
    got = [(n.kind, BAR[n.span[0]:n.span[1]], n.metrics, n.bool) for n in tree.walk()]
    assert got == [
        ("logical", BAR, ("up", "x"), False),
        ("comparison", "sum(rate(x[5m])) by (job) > bool 1", ("x",), True),
        ("aggregation", "sum(rate(x[5m])) by (job)", ("x",), False),
        ("number", "1", (), False),
        ("selector", 'up{job="a"}', ("up",), False),
    ]


def test_a_template_use_is_the_span_of_what_it_makes() -> None:
    q = "with (f(m) = rate(m[5m])) f(x) > 1"
    leaf = promsplit.split(q).left
    assert (leaf.kind, q[slice(*leaf.span)], leaf.code) == ("function", "f(x)", "rate(x[5m])")


@pytest.mark.parametrize("query", ['x{a="ßé"} > 1 or "€" + "x" < y', b'x{a="\xc3\x9f"} or \xe2\x82\xac'])
def test_spans_index_what_was_passed(query: str | bytes) -> None:
    if isinstance(query, bytes):
        with pytest.raises(promsplit.ParseError):  # a bare "€" does not scan
            promsplit.split(query)
        query = query[: query.index(b" or")]
        want = [query]
    else:
        want = [query, 'x{a="ßé"} > 1', 'x{a="ßé"}', "1", '"€" + "x" < y', '"€" + "x"', "y"]
    assert [query[slice(*n.span)] for n in promsplit.split(query).walk()] == want


def test_the_seven_members_stay_what_they_were() -> None:
    tree = promsplit.split(BAR)
    is_binary_op, left, right, op, group, join, code = tree
    assert (len(tree), op, tree._fields, list(tree._asdict())) == (
        7, "and", promsplit.Expression._fields, list(promsplit.Expression._fields),
    )
    assert "kind" not in repr(tree) and repr(tree).startswith("Expression(is_binary_op=True")
    # Equal as before: texts that differ only in spacing (so in spans).
    spaced = promsplit.split(BAR.replace(" ", "  "))
    assert spaced == tree and hash(spaced) == hash(tree) and spaced.span != tree.span
    with pytest.raises(AttributeError):
        tree.kind = "x"  # type: ignore[misc]
    # Copies keep the facts; a node that split did not make has none.
    for again in (pickle.loads(pickle.dumps(tree)), copy.deepcopy(tree)):
        assert [n.span for n in again.walk()] == [n.span for n in tree.walk()]
    assert tree._replace(code="x").kind is None


def test_facts_library_is_found_beside_the_library(monkeypatch: pytest.MonkeyPatch) -> None:
    from promsplit import _native

    monkeypatch.delenv(_native.FACTS_ENV_VAR, raising=False)
    monkeypatch.setenv(_native.ENV_VAR, "/nowhere/libpromsplit.so")
    assert _native.facts_candidates()[0] == "/nowhere/libpromsplit_facts.so"
    monkeypatch.setenv(_native.FACTS_ENV_VAR, "/elsewhere/f.so")
    assert _native.facts_candidates() == ["/elsewhere/f.so"]
    with pytest.raises(promsplit.LibraryNotFoundError):
        _native.load_facts()

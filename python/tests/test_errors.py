"""Where a failed parse stopped, and the texts of failed and interrupted calls.

The positions are read back from the message; the tool computes them inside
the splitter. The two must agree on every failing query: the peer cases
file beside the project and mutations of real expressions give thousands.
"""

from __future__ import annotations

import json
import os
import random
import subprocess
import sys
import textwrap
from pathlib import Path
from typing import Any

import pytest

import promsplit
from promsplit import ParseError, _native
from promsplit._position import unquote

REPO = Path(__file__).resolve().parents[2]
CLI = os.environ.get("PROMSPLIT_CLI") or str(REPO / "build" / "promsplit")
CORPUS = Path(os.environ.get("PROMSPLIT_CORPUS_DIR", REPO.parent / "shared" / "corpus"))


def error(query: str | bytes) -> ParseError:
    with pytest.raises(ParseError) as info:
        promsplit.split(query)
    return info.value


@pytest.mark.parametrize(
    "query, offset, line, column",
    [
        ("rate(x[5m] > 1", 14, 1, 15),  # the end of the input
        ("a b", 2, 1, 3),
        ("a + $", 4, 1, 5),  # a token that cannot be scanned
        ("rate(x[5m] # why", 11, 1, 12),  # a comment ending the input
        ('x{a="b" + 1}', 8, 1, 9),  # the "+" stepped back to
        ('x{a="b" + +}', 8, 1, 9),  # ... followed by another "+"
        ('x{a="b"+1e+5}', 7, 1, 8),  # ... followed by a number with an exponent
        ('x{a="b" + f(}', 8, 1, 9),  # ... followed by a call
        ("sum(x)\n  by (job) (y", 18, 2, 12),
        ('x{a="é"} é', 10, 1, 10),  # columns in characters
        (b"x\xff\xfe y", 1, 1, 2),  # invalid bytes
        (b'x{a="\xff"} or\n"\xe2\x82" c', 17, 2, 6),  # a truncated sequence is two characters
        ('x{a="', 4, 1, 5),  # an unterminated string
        ("1.e", 0, 1, 1),  # a number without digits
        ("", 0, 1, 1),
    ],
)
def test_position(query: str | bytes, offset: int, line: int, column: int) -> None:
    e = error(query)
    assert (e.offset, e.line, e.column) == (offset, line, column), e.message


@pytest.mark.parametrize(
    "query, offset, line, column",
    [
        # Errors of expansion: the construct at fault.
        ("with (f(x) = x) f(1, 2)", 16, 1, 17),  # the template use
        ('x{a=~"("}', 2, 1, 3),  # the label filter of a bad regexp
        ('x{b="é",\n  a=b}', 12, 2, 3),  # the filter of an unquoted value
    ],
)
def test_errors_of_expansion_are_placed(query: str, offset: int, line: int, column: int) -> None:
    e = error(query)
    assert (e.offset, e.line, e.column) == (offset, line, column), e.message
    assert e.message == promsplit_message(query)


def promsplit_message(query: str) -> str:
    """The plain library's message for query."""
    with pytest.raises(ParseError) as info:
        promsplit.split_json(query)
    return info.value.message


def test_a_limit_has_no_place() -> None:
    query = "with (f(x) = x or x) " + "f(" * 14 + 'x{l="' + "a" * 320 + '"}' + ")" * 14
    e = error(query)
    assert "WITH templates expand to a document of more than" in e.message
    assert (e.offset, e.line, e.column, e.hint) == (None, None, None, None)


@pytest.mark.parametrize(
    "query, hint",
    [
        ("sum(rate(x[5m])", 'the "(" at 1:4 is never closed: the query ends before its ")"'),
        ('x{a=b}', 'label values are quoted strings: write "b", not b'),
        ("a b", None),
    ],
)
def test_hint_beside_the_message(query: str, hint: str | None) -> None:
    for call in (promsplit.split, promsplit.split_json):
        with pytest.raises(ParseError) as info:
            call(query)
        assert info.value.hint == hint


def test_unquote() -> None:
    quoted = rb'"a\"\\\x00\xff\u00e9\U0001F600\a\b\f\n\r\t\v\'z" rest'
    text, end = unquote(quoted, 0)
    assert text == b'a"\\\x00\xff' + "é😀".encode() + b"\a\b\f\n\r\t\v'z"
    assert quoted[end:] == b" rest"
    for bad in [b'"abc', b'"a\\', b'"\\q"']:
        with pytest.raises(ValueError):
            unquote(bad, 0)


def failing_queries() -> list[bytes]:
    """Failing inputs of the peer cases, and mutations of real expressions:
    a byte dropped, doubled or replaced by one that often breaks a parse."""
    found: list[bytes] = []
    peer = CORPUS / "peer_parser_cases.jsonl"
    real = CORPUS / "real_rules.jsonl"
    if not peer.exists() or not real.exists():
        pytest.skip(f"no corpus in {CORPUS}")
    found += [json.loads(line)["q"].encode() for line in peer.open()]
    rng = random.Random(13)
    breakers = [b"(", b")", b"{", b"}", b'"', b"'", b"+", b"$", b"#", b"\n", b"\xff", b"1e", b" + ", b"[", b","]
    for line in real.open():
        q = json.loads(line)["q"].encode()
        for _ in range(3):
            i = rng.randrange(len(q) + 1)
            kind = rng.randrange(3)
            if kind == 0:
                found.append(q[:i] + q[i + 1 :])
            elif kind == 1:
                found.append(q[:i] + q[i : i + 1] * 2 + q[i + 1 :])
            else:
                found.append(q[:i] + rng.choice(breakers) + q[i:])
    # String concatenations, where the parser reads ahead and steps back.
    for tail in [b"1}", b"+}", b"f(}", b"x{}", b"1e+5}", b"# c\n 2}", b'"c" + 1}', b"b + 1}"]:
        found.append(b'x{a="b" + ' + tail)
        found.append(b'x{a="b"+' + tail)
    return [q for q in found if b"\0" not in q]


def test_offsets_agree_with_the_tool() -> None:
    queries = failing_queries()
    text = b"".join(q + b"\0" for q in queries)
    r = subprocess.run([CLI, "-0"], input=text, capture_output=True, timeout=300)
    results = [json.loads(line) for line in r.stdout.decode().splitlines()]
    assert len(results) == len(queries)
    compared = 0
    mismatches = []
    for query, result in zip(queries, results):
        if "error" not in result:
            continue
        e = error(query)
        compared += 1
        if (e.offset, e.line, e.column) != (result["offset"], result["line"], result["column"]):
            mismatches.append((query, e.message, e.offset, result["offset"]))
    assert compared > 5000
    assert mismatches == []


def test_no_leak_when_an_exception_follows_the_call(monkeypatch: pytest.MonkeyPatch) -> None:
    # An exception raised as the C call returns (as a signal handler's
    # would be), before the package's own code runs: both texts still go.
    lib, freed = _counting(monkeypatch)
    real_split = lib._split

    def split_then_interrupt(query: bytes) -> Any:
        result = real_split(query)  # noqa: F841 (dropped by the exception)
        raise KeyboardInterrupt

    lib._split = split_then_interrupt  # type: ignore[assignment]
    for query in (b"a or b", b"a b"):
        freed.clear()
        with pytest.raises(KeyboardInterrupt):
            lib.split(query)
        assert len(freed) == 2 and 0 not in freed and freed[0] != freed[1]


def _counting(monkeypatch: pytest.MonkeyPatch) -> tuple[_native.Library, list[int]]:
    lib = _native.Library(_native.library().path)
    freed: list[int] = []
    result_type = lib._split.restype
    real_free = result_type._free

    def free(ptr: int) -> None:
        freed.append(ptr)
        real_free(ptr)

    monkeypatch.setattr(result_type, "_free", staticmethod(free))
    return lib, freed


def test_interrupts_leak_nothing() -> None:
    # 150 timer interrupts during calls that return 8 MB documents, in a
    # child process: a leak of either text would grow it by over 1 GB.
    script = textwrap.dedent("""
        import os, signal, sys
        import promsplit

        class Interrupt(Exception):
            pass

        # Raised only while a call is under way: an alarm that a loaded
        # machine delivers late, after the call or before the next, is let go.
        armed = False

        def handler(signum, frame):
            if armed:
                raise Interrupt

        def rss():
            with open("/proc/self/statm") as f:
                return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

        query = 'x{a="%s"} > 1 or y' % ("v" * 1_000_000)
        promsplit.split_json(query)
        before = rss()
        signal.signal(signal.SIGALRM, handler)
        interrupts = 0
        while interrupts < 150:
            try:
                armed = True
                signal.setitimer(signal.ITIMER_REAL, 0.0005)
                promsplit.split_json(query)
                armed = False
                signal.setitimer(signal.ITIMER_REAL, 0)
            except Interrupt:
                armed = False
                interrupts += 1
        print(rss() - before)
    """)
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    r = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, timeout=300)
    assert r.returncode == 0, r.stderr.decode()
    assert int(r.stdout) < 64 << 20


def test_jsonl_of_the_real_expressions_gives_the_library_documents() -> None:
    real = CORPUS / "real_rules.jsonl"
    if not real.exists():
        pytest.skip(f"no corpus in {CORPUS}")
    queries = [json.loads(line)["q"] for line in real.open()]
    text = "".join(json.dumps({"q": q}) + "\n" for q in queries)
    r = subprocess.run([CLI, "--jsonl"], input=text.encode(), capture_output=True, timeout=300)
    out = r.stdout.decode().splitlines()
    assert len(out) == len(queries) == 9787
    errors = 0
    for query, line in zip(queries, out):
        try:
            assert line == promsplit.split_json(query)
        except ParseError as e:
            errors += 1
            assert json.loads(line)["error"] == e.message
            assert json.loads(line)["offset"] == e.offset
    assert errors == 1

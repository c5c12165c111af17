"""Tests of the promsplit package against the real libpromsplit.so.

The library is the one the package finds: $PROMSPLIT_LIBRARY (ctest sets it
to the library it built), else the checkout's build tree.
"""

from __future__ import annotations

import ctypes
import json
import os
import re
import threading
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import Any

import pytest

import promsplit
from promsplit import Expression, Modifier, ParseError, _native
from promsplit._tree import _build, _loads_deep

NO_MODIFIER = Modifier("", None)


def shape(e: Expression) -> Any:
    """A leaf as its code, a split node as (op, left, right)."""
    if not e.is_binary_op:
        return e.code
    assert e.left is not None and e.right is not None
    return (e.op, shape(e.left), shape(e.right))


def c_document(query: bytes) -> tuple[bytes, bytes]:
    """SplitBinaryOp called directly, without the package's wrapper."""
    lib = ctypes.CDLL(_native.library().path)

    class Result(ctypes.Structure):
        _fields_ = [("r0", ctypes.c_void_p), ("r1", ctypes.c_void_p)]

    lib.SplitBinaryOp.restype = Result
    lib.SplitBinaryOp.argtypes = [ctypes.c_char_p]
    lib.FreeString.argtypes = [ctypes.c_void_p]
    r = lib.SplitBinaryOp(query)
    out = ctypes.string_at(r.r0), ctypes.string_at(r.r1)
    lib.FreeString(r.r0)
    lib.FreeString(r.r1)
    return out


def test_split_or() -> None:
    assert promsplit.split("a > 1 or b").op == "or"


@pytest.mark.parametrize(
    "query, want_shape, want_code",
    [
        ("rate(x[5m]) > 1 and up", ("and", (">", "rate(x[5m])", "1"), "up"), "(rate(x[5m]) > 1) and up"),
        ("a or b and c", ("or", "a", ("and", "b", "c")), "a or (b and c)"),
        ("(a or b) and c", ("and", ("or", "a", "b"), "c"), "(a or b) and c"),
        (
            "a >= 1 or b <= 2 or c != 3",
            ("or", ("or", (">=", "a", "1"), ("<=", "b", "2")), ("!=", "c", "3")),
            "((a >= 1) or (b <= 2)) or (c != 3)",
        ),
        ("x == bool 1", ("==", "x", "1"), "x == bool 1"),
        ("a + b", "a + b", "a + b"),
        ("sum(a or b)", "sum(a or b)", "sum(a or b)"),
    ],
)
def test_tree_shape(query: str, want_shape: Any, want_code: str) -> None:
    tree = promsplit.split(query)
    assert shape(tree) == want_shape
    assert tree.code == want_code
    for node in tree.walk():
        assert (node.left is None) == (node.right is None) == (not node.is_binary_op)
        assert (node.op == "") == (not node.is_binary_op)


def test_leaf_fields() -> None:
    leaf = promsplit.split("up")
    assert leaf == Expression(False, None, None, "", NO_MODIFIER, NO_MODIFIER, "up")


def test_modifiers() -> None:
    tree = promsplit.split("a > on(x) group_left(y, z) b")
    assert tree.group_modifier == Modifier("on", ("x",))
    assert tree.join_modifier == Modifier("group_left", ("y", "z"))
    assert tree.code == "a > on (x) group_left (y, z) b"
    tree = promsplit.split("a unless ignoring(b) c")
    assert tree.group_modifier == Modifier("ignoring", ("b",))
    assert tree.join_modifier == NO_MODIFIER
    assert isinstance(tree.group_modifier.args, tuple)


def test_immutable_and_hashable() -> None:
    tree = promsplit.split("a or b")
    with pytest.raises(AttributeError):
        tree.op = "and"  # type: ignore[misc]
    with pytest.raises(AttributeError):
        tree.group_modifier.op = "on"  # type: ignore[misc]
    # The facts live beside the members, and take no new attribute either.
    with pytest.raises(AttributeError):
        tree.note = "x"  # type: ignore[attr-defined]
    assert {tree, promsplit.split("a or b")} == {tree}
    assert tree != promsplit.split("a or c")
    assert eval(repr(tree), {"Expression": Expression, "Modifier": Modifier}) == tree


@pytest.mark.parametrize(
    "query, message",
    [
        ("a b", 'unparsed data left: "b"'),
        ("", 'singleExpr: unexpected token ""; want "(", "{", "-", "+"; unparsed data: ""'),
        (b"a \xff", 'cannot recognize "\\xff"; unparsed data: "a\\xff"'),
    ],
)
def test_parse_error_message(query: str | bytes, message: str) -> None:
    with pytest.raises(ParseError) as info:
        promsplit.split(query)
    assert info.value.message == message
    assert str(info.value) == message
    assert isinstance(info.value, ValueError)
    with pytest.raises(ParseError, match=re.escape(message)):
        promsplit.split_json(query)


def test_bytes_input() -> None:
    assert promsplit.split(b"a > 1 or b") == promsplit.split("a > 1 or b")
    assert promsplit.split_json(b"a > 1 or b") == promsplit.split_json("a > 1 or b")


def test_non_ascii_str_is_utf8() -> None:
    assert promsplit.split('x{a="é€"}').code == 'x{a="é€"}'
    assert promsplit.split('x{a="é€"}') == promsplit.split('x{a="é€"}'.encode())


def test_invalid_utf8_bytes_accepted() -> None:
    # A byte that starts no UTF-8 sequence stands as U+FFFD in the document.
    tree = promsplit.split(b'x{a="\xff"} or y')
    assert tree.left is not None
    assert tree.left.code == 'x{a="\ufffd"}'


@pytest.mark.parametrize("query", ["a\0b", b"a\0b", "\0"])
def test_nul_rejected(query: str | bytes) -> None:
    with pytest.raises(ValueError, match="NUL") as info:
        promsplit.split(query)
    assert not isinstance(info.value, ParseError)


def test_wrong_type() -> None:
    with pytest.raises(TypeError):
        promsplit.split(1)  # type: ignore[arg-type]


@pytest.mark.parametrize(
    "query",
    [
        b"rate(x[5m]) > 1 and up",
        b'x{a="<&>", b="\\n\\t"} > on(l) group_right(m) y',
        b'x{a="\xff\xfe"} unless y',
        'x{a="\u2028é"} or y'.encode(),
    ],
)
def test_split_json_is_the_c_output(query: bytes) -> None:
    doc, message = c_document(query)
    assert message == b""
    assert promsplit.split_json(query).encode("utf-8") == doc


def test_both_decoders_agree() -> None:
    for q in ["a or b", "a > on(x) group_left(y, z) b or c unless d", "up"]:
        doc = promsplit.split_json(q)
        assert _loads_deep(doc, _build) == json.loads(doc, object_pairs_hook=_build)
    assert _loads_deep(' [1, -2.5e3, "x\\u003c", {}, [], null, true ] ', lambda p: dict(p)) == [
        1, -2500.0, "x<", {}, [], None, True,
    ]
    for bad in ["", "[1,]", "{\"a\" 1}", "[1] x", "[nul]", "{\"a\":1"]:
        with pytest.raises(ValueError):
            _loads_deep(bad, dict)


def test_many_threads_agree() -> None:
    queries = [
        "a > 1 or b",
        "rate(x[5m]) > 1 and up",
        "a >= 1 or b <= 2 or c != 3",
        'x{a="\u00e9"} unless on(a) y',
        "a b",
        "",
    ]

    def outcome(q: str) -> Expression | str:
        try:
            return promsplit.split(q)
        except ParseError as e:
            return e.message

    want = [outcome(q) for q in queries]
    barrier = threading.Barrier(16)

    def worker(seed: int) -> bool:
        barrier.wait()
        return all(
            outcome(queries[i % len(queries)]) == want[i % len(queries)] for i in range(seed, seed + 300)
        )

    with ThreadPoolExecutor(max_workers=16) as pool:
        assert all(pool.map(worker, range(16)))


@pytest.fixture(scope="module")
def deep_chain() -> Expression:
    # 5,000 terms: the document nests 5,000 deep (and is 134 MB: each node
    # carries the code of its subtree).
    return promsplit.split(" or ".join(f"x{i}" for i in range(5000)))


def test_deep_chain(deep_chain: Expression) -> None:
    node, depth = deep_chain, 0
    while node.is_binary_op:
        assert node.op == "or"
        assert node.right is not None and node.right.code == f"x{4999 - depth}"
        assert node.left is not None
        node, depth = node.left, depth + 1
    assert depth == 4999
    assert node.code == "x0"
    assert sum(1 for _ in deep_chain.walk()) == 9999
    assert deep_chain.code == "(" * 4998 + "x0 or x1" + "".join(f") or x{i}" for i in range(2, 5000))


def chain(n: int, bottom: str = "a") -> Expression:
    """A left-deep chain of n ``or`` nodes built directly."""
    m = NO_MODIFIER
    node = Expression(False, None, None, "", m, m, bottom)
    for i in range(n):
        node = Expression(True, node, Expression(False, None, None, "", m, m, f"x{i}"), "or", m, m, "c")
    return node


def test_deep_tree_methods() -> None:
    # Equality, hashing, walk and repr keep their own stacks.
    a, b, c = chain(100_000), chain(100_000), chain(100_000, bottom="z")
    assert a == b and hash(a) == hash(b)
    assert a != c
    assert sum(1 for _ in a.walk()) == 200_001
    assert repr(a).count("Expression(") == 200_001


def rss_bytes() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_memory_stays_flat() -> None:
    # Large texts on both sides: were r0 or r1 never freed, 20,000 calls would
    # leak over 150 MB. (The one-million-call measurement is done by hand.)
    label = "v" * 8000
    ok, bad = f'x{{a="{label}"}} > 1 or y', f"a {label}"
    for _ in range(2000):
        promsplit.split(ok)
        with pytest.raises(ParseError):
            promsplit.split(bad)
    before = rss_bytes()
    for _ in range(10_000):
        promsplit.split(ok)
        with pytest.raises(ParseError):
            promsplit.split(bad)
    assert rss_bytes() - before < 32 << 20


def counting_library(monkeypatch: pytest.MonkeyPatch) -> tuple[_native.Library, list[int]]:
    """A library of its own whose FreeString calls are recorded."""
    lib = _native.Library(_native.library().path)
    freed: list[int] = []
    result_type = lib._split.restype
    real_free = result_type._free

    def free(ptr: int) -> None:
        freed.append(ptr)
        real_free(ptr)

    monkeypatch.setattr(result_type, "_free", staticmethod(free))
    return lib, freed


@pytest.mark.parametrize("failing_read", [False, True])
def test_both_blocks_freed(monkeypatch: pytest.MonkeyPatch, failing_read: bool) -> None:
    lib, freed = counting_library(monkeypatch)
    if failing_read:

        def view(result: Any) -> Any:
            raise MemoryError

        monkeypatch.setattr(_native, "_view", view)
        with pytest.raises(MemoryError):
            lib.split(b"a or b")
        assert len(freed) == 2 and None not in freed
        return
    for query in (b"a or b", b"a b"):
        freed.clear()
        doc, message = lib.split(query)
        assert bool(doc) != bool(message)
        assert len(freed) == 2 and None not in freed and freed[0] != freed[1]


def test_library_from_env(monkeypatch: pytest.MonkeyPatch, tmp_path: Path) -> None:
    missing = tmp_path / "nowhere" / "libpromsplit.so"
    monkeypatch.setenv(_native.ENV_VAR, str(missing))
    assert _native.candidates() == [str(missing)]
    with pytest.raises(OSError) as info:
        _native.load()
    assert isinstance(info.value, promsplit.LibraryNotFoundError)
    assert str(missing) in str(info.value)
    assert info.value.searched == (str(missing),)

    not_a_library = tmp_path / "libpromsplit.so"
    not_a_library.write_text("not ELF")
    monkeypatch.setenv(_native.ENV_VAR, str(not_a_library))
    with pytest.raises(promsplit.LibraryNotFoundError, match="cannot load"):
        _native.load()


def test_library_search_order(monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.delenv(_native.ENV_VAR, raising=False)
    found = _native.candidates()
    repo = Path(promsplit.__file__).resolve().parent.parent.parent
    assert found[0] == str(Path(promsplit.__file__).resolve().parent / "libpromsplit.so")
    assert str(repo / "build" / "libpromsplit.so") in found
    assert "/usr/local/lib/libpromsplit.so" in found
    assert promsplit.library_candidates is _native.candidates


def test_version_matches_cmake() -> None:
    cmake = Path(__file__).resolve().parents[2] / "CMakeLists.txt"
    if not cmake.exists():
        pytest.skip("not in the source tree")
    m = re.search(r"project\(promsplit VERSION (\S+)", cmake.read_text())
    assert m is not None
    assert promsplit.__version__ == m.group(1)


def test_dir_shows_the_public_names() -> None:
    assert dir(promsplit) == sorted([*promsplit.__all__, "__version__"])
    assert all(hasattr(promsplit, name) for name in dir(promsplit))

"""Tests of the promsplit command-line tool, run as a process.

The binary is $PROMSPLIT_CLI (ctest sets it to the one it built), else
<repo>/build/promsplit.
"""

from __future__ import annotations

import json
import os
import re
import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
CLI = os.environ.get("PROMSPLIT_CLI") or str(REPO / "build" / "promsplit")

UP = (
    '{"is_binary_op":false,"left":null,"right":null,"op":"",'
    '"group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"up"}'
)
UP_PRETTY = """{
  "is_binary_op": false,
  "left": null,
  "right": null,
  "op": "",
  "group_modifier": {
    "op": "",
    "args": null
  },
  "join_modifier": {
    "op": "",
    "args": null
  },
  "code": "up"
}
"""


def run(*args: str, stdin: bytes | None = None) -> subprocess.CompletedProcess[bytes]:
    return subprocess.run([CLI, *args], input=stdin, capture_output=True, timeout=120)


def lines(out: bytes) -> list[str]:
    text = out.decode("utf-8")
    assert text.endswith("\n") or text == ""
    return text.splitlines()


def test_single_query() -> None:
    r = run("up")
    assert (r.returncode, r.stdout, r.stderr) == (0, (UP + "\n").encode(), b"")
    doc = json.loads(run("rate(x[5m]) > 1 and up").stdout)
    assert doc["op"] == "and"
    assert doc["left"]["op"] == ">"
    assert doc["code"] == "(rate(x[5m]) > 1) and up"


def test_single_query_error() -> None:
    r = run("a b")
    assert (r.returncode, r.stdout, r.stderr) == (1, b"", b'unparsed data left: "b"\n')


def test_query_starting_with_dash() -> None:
    want = run("--code", "--", "-x > 1")
    assert (want.returncode, want.stdout) == (0, b"(0 - x) > 1\n")
    assert run("--code", "-x > 1").stdout == want.stdout


def test_lines_with_an_error_in_the_middle() -> None:
    # The last line has no newline; the middle one fails and the rest go on.
    r = run(stdin=b"up\na b\na > 1 or b")
    assert r.returncode == 1
    out = lines(r.stdout)
    assert len(out) == 3
    assert out[0] == UP
    assert out[1] == '{"error": "unparsed data left: \\"b\\""}'
    assert json.loads(out[2])["code"] == "(a > 1) or b"
    assert r.stderr == b""
    assert run("-", stdin=b"up\na b\na > 1 or b").stdout == r.stdout


def test_lines_all_good_and_empty_input() -> None:
    r = run(stdin=b"up\nup\n")
    assert (r.returncode, lines(r.stdout)) == (0, [UP, UP])
    r = run(stdin=b"")
    assert (r.returncode, r.stdout) == (0, b"")


def test_error_line_escaping() -> None:
    # The error object escapes as the documents do: quotes, backslashes,
    # <, > and &, and it decodes back to the exact message.
    queries = [b"a b<c&d", b"a \xff", b'a "\\t"', b"", b"a\0b"]
    r = run(stdin=b"\n".join(queries) + b"\n")
    assert r.returncode == 1
    out = lines(r.stdout)
    assert out[0] == '{"error": "unparsed data left: \\"b\\u003cc\\u0026d\\""}'
    for query, line in zip(queries[:-1], out):
        single = run(query.decode("utf-8", "surrogateescape"))
        assert json.loads(line) == {"error": single.stderr.decode("utf-8").removesuffix("\n")}
    assert json.loads(out[4]) == {"error": "query contains a NUL byte"}
    assert all(ord(c) < 0x80 for c in r.stdout.decode())


def test_code() -> None:
    r = run("--code", "rate(x[5m])>1 and up")
    assert (r.returncode, r.stdout) == (0, b"(rate(x[5m]) > 1) and up\n")
    r = run("--code", 'x{a="<&>\\n\\u00e9"} or y')
    assert r.stdout.decode("utf-8") == 'x{a="<&>\\né"} or y\n'
    # An invalid byte stands as U+FFFD; U+2028 is written as a query escape.
    r = run("--code", stdin=b'x{a="\xff\xe2\x80\xa8"}')
    assert r.stdout.decode("utf-8") == 'x{a="\ufffd\\u2028"}\n'
    r = run("--code", stdin=b"a>1 or b\na b\nup")
    assert r.returncode == 1
    assert lines(r.stdout) == ["(a > 1) or b", "", "up"]
    assert r.stderr == b'line 2: unparsed data left: "b"\n'


def test_pretty() -> None:
    r = run("--pretty", "up")
    assert (r.returncode, r.stdout.decode()) == (0, UP_PRETTY)
    query = "a == on(x, y) group_left b or c"
    pretty = run("--pretty", query).stdout.decode()
    compact = run(query).stdout.decode()
    assert pretty == json.dumps(json.loads(compact), indent=2) + "\n"
    assert '"args": [\n        "x",\n        "y"\n      ]' in pretty
    r = run("--pretty", stdin=b"a b\n")
    assert (r.returncode, r.stdout) == (1, b'{\n  "error": "unparsed data left: \\"b\\""\n}\n')


def test_pretty_keeps_strings_verbatim() -> None:
    pretty = run("--pretty", 'x{a=", : {[\\"]}"} > 1').stdout.decode()
    compact = run('x{a=", : {[\\"]}"} > 1').stdout.decode()
    assert json.loads(pretty) == json.loads(compact)
    assert '"code": "x{a=\\", : {[\\\\\\"]}\\"} \\u003e 1"' in pretty


def test_deep_chain() -> None:
    query = " or ".join(f"x{i}" for i in range(1000)).encode()
    r = run("--code", stdin=query)
    assert r.returncode == 0
    assert r.stdout.startswith(b"(" * 998 + b"x0 or x1) or x2)")
    r = run("--pretty", stdin=query)
    assert r.returncode == 0
    assert r.stdout.endswith(b') or x999"\n}\n')
    assert r.stdout.count(b"\n") > 1000 * 20


def test_long_lines_one_process() -> None:
    # Megabyte lines, and many lines, through one process.
    label = "v" * 3_000_000
    r = run("--code", stdin=f'x{{a="{label}"}} > 1 or y\n'.encode() + b"a or b\n" * 20_000)
    assert r.returncode == 0
    out = lines(r.stdout)
    assert out[0] == f'(x{{a="{label}"}} > 1) or y'
    assert len(out) == 20_001 and out[-1] == "a or b"


@pytest.mark.parametrize(
    "args",
    [["--bogus"], ["a", "b"], ["--pretty", "--code", "up"], ["-", "up"], ["up", "-"]],
)
def test_usage_errors(args: list[str]) -> None:
    r = run(*args)
    assert r.returncode == 2
    assert r.stdout == b""
    assert b"usage: promsplit" in r.stderr


def test_help_and_version() -> None:
    for flag in ("--help", "-h"):
        r = run(flag)
        assert r.returncode == 0
        assert r.stdout.startswith(b"usage: promsplit")
        assert b"--pretty" in r.stdout and b"--code" in r.stdout
    r = run("--version")
    m = re.fullmatch(rb"promsplit (\d+\.\d+\.\d+)\n", r.stdout)
    assert r.returncode == 0 and m is not None
    cmake = (REPO / "CMakeLists.txt").read_text()
    assert f"project(promsplit VERSION {m.group(1).decode()} " in cmake

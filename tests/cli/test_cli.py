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

from typing import Any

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


def run(*args: str, stdin: bytes | None = None, **kw: Any) -> subprocess.CompletedProcess[bytes]:
    kw.setdefault("timeout", 120)
    return subprocess.run([CLI, *args], input=stdin, capture_output=True, **kw)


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


def test_single_query_error_shows_where() -> None:
    r = run("a b")
    assert (r.returncode, r.stdout) == (1, b"")
    assert r.stderr.decode() == (
        '<query>:1:3: error: unparsed data left: "b"\n'
        "    1 | a b\n"
        "      |   ^\n"
    )
    # Columns count characters; the caret stands under the second line's token.
    r = run('sum(x) by (a)\n  + "é" c')
    assert r.stderr.decode().splitlines() == [
        '<query>:2:9: error: unparsed data left: "c"',
        '    2 |   + "é" c',
        "      |         ^",
    ]
    # An error of template expansion stands at its construct: here the use.
    r = run("with (f(x) = x) f(1, 2)")
    assert r.stderr.decode().startswith("<query>:1:17: error: cannot expand WITH expressions: ")
    # A hint follows as a note; a limit of the library has no place.
    r = run("sum(rate(x[5m])")
    assert r.stderr.decode().splitlines()[-1] == (
        '<query>: note: the "(" at 1:4 is never closed: the query ends before its ")"'
    )
    r = run("with (f(x) = x or x) " + "f(" * 14 + 'x{l="' + "a" * 320 + '"}' + ")" * 14)
    assert r.stderr.decode().startswith("<query>: error: cannot expand WITH expressions: WITH ")


def test_query_starting_with_dash_needs_dashes() -> None:
    r = run("--code", "--", "-x > 1")
    assert (r.returncode, r.stdout) == (0, b"(0 - x) > 1\n")
    r = run("--code", "-x > 1")
    assert (r.returncode, r.stdout) == (2, b"")
    assert b"unknown option '-x > 1'" in r.stderr
    assert b"promsplit -- '-x > 1'" in r.stderr


def test_lines_with_an_error_in_the_middle() -> None:
    # The last line has no newline; the middle one fails and the rest go on.
    r = run(stdin=b"up\na b\na > 1 or b")
    assert r.returncode == 1
    out = lines(r.stdout)
    assert len(out) == 3
    assert out[0] == UP
    assert out[1] == (
        '{"error": "unparsed data left: \\"b\\"", "offset": 2, "line": 1, "column": 3, "hint": null}'
    )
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
    assert out[0] == (
        '{"error": "unparsed data left: \\"b\\u003cc\\u0026d\\"", "offset": 2, "line": 1, "column": 3, '
        '"hint": null}'
    )
    for query, line in zip(queries[:-1], out):
        single = run(query.decode("utf-8", "surrogateescape"))
        header = single.stderr.decode("utf-8").splitlines()[0]
        assert header.endswith(": error: " + json.loads(line)["error"])
    assert json.loads(out[4]) == {
        "error": "query contains a NUL byte", "offset": 1, "line": 1, "column": 2, "hint": None
    }
    assert all(ord(c) < 0x80 for c in r.stdout.decode())


def test_diagnostics_escape_what_a_terminal_would_act_on() -> None:
    # The regexp engine's message quotes the pattern as it is: an ESC in it
    # reaches the diagnostic, where it is escaped; the error object has the
    # library's message as it is.
    query = 'x{a=~"(\\x1bc"}'  # ESC c resets a terminal
    r = run(query)
    assert r.returncode == 1 and b"\x1b" not in r.stderr
    assert r.stderr.decode().splitlines()[0].endswith(": missing ): ^(?:(\\x1bc)$")
    r = run(stdin=query.encode() + b"\n")
    assert "\x1b" in json.loads(r.stdout)["error"]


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
    assert r.stderr == b'<stdin>:2:3: error: unparsed data left: "b"\n    2 | a b\n      |   ^\n'


def test_pretty() -> None:
    r = run("--pretty", "up")
    assert (r.returncode, r.stdout.decode()) == (0, UP_PRETTY)
    query = "a == on(x, y) group_left b or c"
    pretty = run("--pretty", query).stdout.decode()
    compact = run(query).stdout.decode()
    assert pretty == json.dumps(json.loads(compact), indent=2) + "\n"
    assert '"args": [\n        "x",\n        "y"\n      ]' in pretty
    r = run("--pretty", stdin=b"a b\n")
    assert r.returncode == 1
    assert r.stdout.startswith(b'{\n  "error": "unparsed data left: \\"b\\"",\n  "offset": 2,\n')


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
    "args, command",
    [
        (["--bogus"], "promsplit"), (["-p", "up"], "promsplit"), (["a", "b"], "promsplit"),
        (["--pretty", "--code", "up"], "promsplit"), (["--tree", "--code", "up"], "promsplit"),
        (["-", "up"], "promsplit"), (["up", "-"], "promsplit"), (["-f"], "promsplit"),
        (["--jsonl", "a", "b"], "promsplit"), (["--jsonl", "-f", "x"], "promsplit"),
        (["-0", "--file=x"], "promsplit"), (["-f", "x", "--jsonl"], "promsplit"),
        (["check"], "promsplit check"), (["check", "--bogus", "f"], "promsplit check"),
        (["check", "--format", "xml", "f"], "promsplit check"),
        (["explain", "up"], "promsplit explain"), (["explain", "--bogus"], "promsplit explain"),
    ],
)
def test_usage_errors_are_one_line(args: list[str], command: str) -> None:
    # Every command says what is wrong on one line, and where to read more.
    r = run(*args)
    assert (r.returncode, r.stdout) == (2, b"")
    assert re.fullmatch(rf"{command}: [^\n]+ \(see {command} --help\)\n", r.stderr.decode()), r.stderr


def test_usage_errors_escape_the_argument() -> None:
    r = run("--\x1b[2J")
    assert r.returncode == 2 and b"\x1b" not in r.stderr
    assert r.stderr.startswith(b"promsplit: unknown option '--\\x1b[2J'; ")


def test_help_and_version() -> None:
    # Each command's help starts with its usage, names every option it takes
    # and its exit statuses; the tool's lists the others' usage as they do.
    helps = {}
    for command, options in [
        ([], ["--pretty", "--code", "--tree", "--kinds", "--width N", "--facts", "--jsonl [FILE]",
              "-0 [FILE]", "--null", "-f FILE", "--file FILE", "--help", "--version", "--  "]),
        (["check"], ["--prometheus", "--format F", "--json", "--tree", "--help", "--version", "--  "]),
        (["explain"], ["--server URL", "--time T", "--range DURATION", "--step STEP", "--header",
                       "--timeout SECONDS", "--json", "-f, --file FILE", "--rule FILE:NAME",
                       "--help", "--version", "--  "]),
    ]:
        for flag in ("--help", "-h"):
            r = run(*command, flag)
            assert (r.returncode, r.stderr) == (0, b"")
        text = helps[" ".join(command)] = r.stdout.decode()
        assert text.startswith("usage: " + " ".join(["promsplit", *command]))
        for option in options:
            assert option in text, (command, option)
        assert re.search(r"\nExit status: 0 when .*, 1 when .*, 2 on a\s+usage error", text, re.S)
    for sub in ("check", "explain"):
        usage = helps[sub].split("\n\n")[0].removeprefix("usage: ")
        assert "       " + usage in helps[""], sub
    version = run("--version").stdout
    for args in (["-V"], ["check", "-V"], ["explain", "--version"]):
        assert run(*args).stdout == version
    m = re.fullmatch(rb"promsplit (\d+\.\d+\.\d+)\n", version)
    assert m is not None
    cmake = (REPO / "CMakeLists.txt").read_text()
    assert f"project(promsplit VERSION {m.group(1).decode()} " in cmake


def test_file_is_one_query(tmp_path: Path) -> None:
    # Lines and comments survive: joined with spaces, "# c" would swallow "and b".
    f = tmp_path / "q.promql"
    f.write_bytes(b"a == 2 # c\nand b\n")
    r = run("--code", "-f", f.name, cwd=tmp_path)
    assert (r.returncode, r.stdout) == (0, b"(a == 2) and b\n")
    f.write_bytes(b"sum(rate(x[5m]))\n  by (job\n")
    r = run("-f", str(f))
    assert r.returncode == 1
    assert r.stderr.decode().splitlines()[0].startswith(f"{f}:3:1: error: identList: ")
    r = run("-f", str(tmp_path / "missing"))
    assert r.returncode == 2 and b"No such file" in r.stderr


def test_query_naming_a_file_gets_a_hint(tmp_path: Path) -> None:
    (tmp_path / "queries.txt").write_text("up\n")
    r = run("queries.txt", cwd=tmp_path)
    assert b"-f FILE" in r.stderr and b"--jsonl FILE" in r.stderr
    assert b"note" not in run("--", "queries.txt", cwd=tmp_path).stderr


def test_jsonl_keeps_queries_whole_and_joinable() -> None:
    rows = [
        {"q": "a == 2 # c\nand b", "id": 1, "file": "x.yml"},
        "up",
        {"q": "a\n  b", "id": [2, {"k": "<v>"}]},
        {"id": 3},
        {"q": 5},
        "not json",
    ]
    text = "\n".join(r if r == "not json" else json.dumps(r) for r in rows) + "\n"
    r = run("--jsonl", stdin=text.encode())
    assert r.returncode == 1
    out = [json.loads(line) for line in lines(r.stdout)]
    assert len(out) == len(rows)
    assert out[0]["code"] == "(a == 2) and b"
    assert out[0]["input"] == {"id": 1, "file": "x.yml"}
    assert lines(r.stdout)[1] == UP
    assert out[2] == {
        "error": 'unparsed data left: "b"', "offset": 4, "line": 2, "column": 3, "hint": None,
        "input": {"id": [2, {"k": "<v>"}]},
    }
    for bad, why in zip(out[3:], ('without "q"', 'whose "q" is not a string', "not valid JSON")):
        assert why in bad["error"] and bad["offset"] is None


def test_jsonl_reads_a_file_and_stdin_alike(tmp_path: Path) -> None:
    f = tmp_path / "in.jsonl"
    f.write_bytes(b'"a > 1"\n{"q": "b"}')
    assert run("--jsonl", str(f)).stdout == run("--jsonl", "-", stdin=f.read_bytes()).stdout
    r = run("--code", "--jsonl", str(f))
    assert (r.returncode, r.stdout) == (0, b"a > 1\nb\n")


def test_nul_separated() -> None:
    r = run("--code", "-0", stdin=b"a or\nb\0x{a=\"\\n\"} # c\n> 1\0c d\0")
    assert r.returncode == 1
    assert lines(r.stdout) == ["a or b", 'x{a="\\n"} > 1', ""]
    # The failing record starts on line 3, column 5 of the stream.
    assert r.stderr.decode().splitlines()[0] == '<stdin>:3:7: error: unparsed data left: "d"'


def test_tree() -> None:
    r = run("--tree", 'sum(rate(x[5m])) by (job) > on(job) group_left(team) 1 or up or down unless y')
    assert r.returncode == 0
    assert r.stdout.decode() == (
        "or\n"
        "├─ > on(job) group_left(team)\n"
        "│  ├─ sum(rate(x[5m])) by (job)\n"
        "│  └─ 1\n"
        "├─ up\n"
        "└─ unless\n"
        "   ├─ down\n"
        "   └─ y\n"
    )
    assert run("--tree", "up").stdout == b"up\n"
    # A long code is cut in the middle to fit the width; by default a pipe
    # gets it whole, and so does --width 0.
    long = "x{" + ", ".join(f'label{i}="value{i}"' for i in range(20)) + "}"
    out = run("--tree", "--width", "80", f"{long} > 1").stdout.decode().splitlines()
    assert all(len(line) <= 80 for line in out)
    assert out[1].startswith("├─ x{label0=") and "…" in out[1] and out[1].endswith('value19"}')
    for args in ([], ["--width", "0"]):
        out = run("--tree", *args, f"{long} > 1").stdout.decode().splitlines()
        assert out[1] == "├─ " + long
    # bool shows with its comparison; --kinds names what each node is.
    assert run("--tree", "--kinds", "a > bool 1 and sum(b)").stdout.decode() == (
        "[logical] and\n"
        "├─ [comparison] > bool\n"
        "│  ├─ [selector] a\n"
        "│  └─ [number] 1\n"
        "└─ [aggregation] sum(b)\n"
    )
    for bad in (["--width", "x", "--tree", "a"], ["--kinds", "a"], ["--facts", "--code", "a"]):
        assert run(*bad).returncode == 2
    # Batch modes: one tree after another, an error in its place.
    r = run("--tree", stdin=b"a and b\na b\n")
    assert r.returncode == 1
    assert r.stdout.decode().split("\n\n")[0] == "and\n├─ a\n└─ b"
    assert '<stdin>:2:3: error: unparsed data left: "b"' in r.stdout.decode()


def test_deep_tree_does_not_recurse() -> None:
    query = " unless ".join(f"x{i}" for i in range(3000)).encode()
    r = run("--tree", stdin=query)
    assert r.returncode == 0
    assert r.stdout.count(b"\n") == 6000


RULES = """\
groups:
  - name: api
    rules:
      - alert: HighLatency
        expr: |
          histogram_quantile(0.99,
            sum(rate(http_request_duration_seconds_bucket[5m])) by (le)
          ) > 0.5 # seconds
          and on() up == 1 b
        for: 10m
      - record: job:up:sum
        expr: sum(up) by (job
      - alert: Quoted
        expr: "rate(x[5m]) > \\"a\\" +"
      - alert: Good
        expr: up == 0
  - name: folded
    rules:
      - alert: Folded
        expr: >-
          rate(x[5m])
            > 1 c
      - alert: Plain
        expr: a >
          1 b
"""


def test_check_reports_file_positions(tmp_path: Path) -> None:
    f = tmp_path / "rules.yml"
    f.write_text(RULES)
    r = run("check", "rules.yml", cwd=tmp_path)
    assert r.returncode == 1
    out = r.stdout.decode().splitlines()
    headers = [line for line in out if ": error: " in line]
    assert headers == [
        'rules.yml:9:28: error: unparsed data left: "b\\n" (group api, alert HighLatency)',
        "rules.yml:12:30: error: identList: unexpected token \"\"; want \",\", \")\"; unparsed data: \"\""
        " (group api, record job:up:sum)",
        "rules.yml:14:37: error: singleExpr: unexpected token \"\"; want \"(\", \"{\", \"-\", \"+\";"
        " unparsed data: \"\" (group api, alert Quoted)",
        'rules.yml:22:17: error: unparsed data left: "c" (group folded, alert Folded)',
        'rules.yml:25:13: error: unparsed data left: "b" (group folded, alert Plain)',
    ]
    assert out[1:3] == ["    9 |           and on() up == 1 b", "      | " + " " * 27 + "^"]


def test_check_good_file_and_json(tmp_path: Path) -> None:
    good = tmp_path / "good.yml"
    good.write_text("groups:\n  - name: g\n    rules:\n      - record: r\n        expr: 'a > 1 or b'\n")
    r = run("check", str(good))
    assert (r.returncode, r.stdout) == (0, b"")
    assert r.stderr == b"promsplit check: 1 file, 1 group, 1 rule: 0 errors, 0 warnings\n"
    r = run("check", "--json", str(good))
    (obj,) = [json.loads(line) for line in lines(r.stdout)]
    assert obj["group"] == "g" and obj["kind"] == "record" and obj["name"] == "r"
    assert obj["line"] == 4 and obj["expr"] == "a > 1 or b"
    assert obj["tree"]["code"] == "(a > 1) or b"
    bad = tmp_path / "bad.yml"
    bad.write_text(RULES)
    objs = [json.loads(line) for line in lines(run("check", "--json", str(bad)).stdout)]
    assert [o["name"] for o in objs] == ["HighLatency", "job:up:sum", "Quoted", "Good", "Folded", "Plain"]
    assert objs[0]["error"] == {
        "message": 'unparsed data left: "b\\n"', "offset": objs[0]["expr"].index(" b\n") + 1,
        "line": 9, "column": 28, "hint": None,
    }


@pytest.mark.parametrize(
    "text, want",
    [
        ("groups:\n  - name: [x\n", "invalid YAML: while parsing a flow sequence"),
        ("groups: [\x00]\n", "invalid YAML: "),
        ("groups:\n\t- name: x\n", "invalid YAML: "),
    ],
)
def test_check_invalid_yaml_exits_2(tmp_path: Path, text: str, want: str) -> None:
    f = tmp_path / "x.yml"
    f.write_text(text)
    r = run("check", str(f), str(tmp_path / "missing.yml"))
    assert r.returncode == 2
    out = r.stdout.decode()
    assert re.search(rf"x\.yml:\d+:\d+: error: {re.escape(want)}", out), out
    assert "missing.yml: error: cannot read the file: No such file or directory" in out


def test_check_layout_problems(tmp_path: Path) -> None:
    f = tmp_path / "x.yml"
    f.write_text("groups:\n  - name: g\n    rules:\n      - alert: A\n      - expr: up\n")
    r = run("check", str(f))
    assert r.returncode == 1
    assert f'{f}:4:9: error: alert A has no "expr" (group g)' in r.stdout.decode()
    assert f'{f}:5:9: error: a rule has neither "alert" nor "record" (group g)' in r.stdout.decode()


def test_write_error_is_reported() -> None:
    with open("/dev/full", "wb") as full:
        for args in ([], ["up"], ["--jsonl"]):
            r = subprocess.run([CLI, *args], input=b'"up"\n' * 100000, stdout=full,
                               stderr=subprocess.PIPE, timeout=120)
            assert r.returncode == 1, args
            assert b"writing standard output: No space left on device" in r.stderr


@pytest.mark.skipif(bool(os.environ.get("PROMSPLIT_SANITIZE")), reason="sanitizers reserve more address space")
def test_pretty_of_a_huge_chain_within_a_memory_limit() -> None:
    # 12,000 terms: 4.8 GB of indented output. It streams with the memory of
    # the document; under a limit it fails cleanly (1 or 2), never aborts.
    import resource

    def limit() -> None:
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

    query = " or ".join(f"x{i}" for i in range(12000)).encode()
    with open(os.devnull, "wb") as null:
        r = subprocess.run([CLI, "--pretty"], input=query, stdout=null, stderr=subprocess.PIPE,
                           preexec_fn=limit, timeout=300)
    assert r.returncode in (0, 1, 2), r.stderr
    assert b"terminate" not in r.stderr


def test_facts_beside_the_document_and_hints_beside_errors() -> None:
    r = run("--facts", "--jsonl", stdin=b'{"q": "a > bool 1", "id": 1}\n{"q": "sum(x", "id": 2}\n')
    assert r.returncode == 1
    ok, bad = [json.loads(line) for line in lines(r.stdout)]
    assert list(ok)[-2:] == ["facts", "input"] and ok["input"] == {"id": 1}
    assert ok["facts"] == [
        {"kind": "comparison", "span": [0, 10], "metrics": ["a"], "bool": True},
        {"kind": "selector", "span": [0, 1], "metrics": ["a"], "bool": False},
        {"kind": "number", "span": [9, 10], "metrics": [], "bool": False},
    ]
    assert bad["hint"] == 'the "(" at 1:4 is never closed: the query ends before its ")"'
    # The document itself is unchanged without --facts.
    assert "facts" not in json.loads(run("a > 1").stdout)


SANITIZED = bool(os.environ.get("PROMSPLIT_SANITIZE"))


def memory_limit(mib: int) -> Any:
    import resource

    def limit() -> None:
        resource.setrlimit(resource.RLIMIT_AS, (mib << 20, mib << 20))

    return limit


@pytest.mark.skipif(SANITIZED, reason="sanitizers reserve more address space")
def test_diagnostic_on_a_long_line_within_a_memory_limit(tmp_path: Path) -> None:
    # The excerpt shows 76 characters of a 30 MB line; it looks at no more.
    f = tmp_path / "q.txt"
    f.write_bytes(b"a" * 30_000_000 + b" b")
    r = subprocess.run([CLI, "-f", str(f)], capture_output=True, preexec_fn=memory_limit(256),
                       timeout=120)
    assert r.returncode == 1, r.stderr[:200]
    assert r.stderr.decode().splitlines() == [
        f'{f}:1:30000002: error: unparsed data left: "b"',
        "    1 | \u2026" + "a" * 74 + " b",
        "      | " + " " * 76 + "^",
    ]


def test_excerpt_windows() -> None:
    # A long line is cut to 76 characters around the caret, with an ellipsis
    # at each cut end; wide characters count as one, so the caret stays
    # under its character.
    long = '"' + "é" * 100 + '"'
    for query, cut_before, cut_after in [
        (long + " b " + long, True, True), ("a b " + long, False, True), (long + " b", True, False),
    ]:
        got = run(query).stderr.decode().splitlines()
        shown = got[1].removeprefix("    1 | ")
        assert shown.startswith("\u2026") == cut_before and shown.endswith("\u2026") == cut_after
        text = shown.strip("\u2026")
        assert len(text) == 76 and text in query
        caret = got[2].index("^") - len("      | ")
        assert shown[caret] == "b"


def test_check_positions_on_one_long_line(tmp_path: Path) -> None:
    # A rule file of one line: every position is found in a line of 60,000
    # rules, and the check stays linear in the file (it took minutes when
    # each position was counted from the start of its line).
    rules = [
        {"alert": f"Ä{i}", "expr": "up" if i % 500 else f"x{{l=~'é'}} b{i}"} for i in range(60000)
    ]
    text = json.dumps({"groups": [{"name": "ü", "rules": rules}]}, ensure_ascii=False)
    f = tmp_path / "rules.json"
    f.write_text(text, encoding="utf-8")
    r = run("check", "--json", str(f), timeout=60)
    assert r.returncode == 1
    failed = [o for o in map(json.loads, lines(r.stdout)) if "error" in o]
    assert len(failed) == 120
    for o in failed:
        before = o["expr"].encode()[: o["error"]["offset"]].decode()  # the offset is in bytes
        at = text.index(f'"expr": "{o["expr"]}"') + len('"expr": "') + len(before)
        assert (o["error"]["line"], o["error"]["column"]) == (1, at + 1)


@pytest.mark.skipif(SANITIZED, reason="sanitizers reserve more address space")
def test_jsonl_answers_the_line_after_one_too_large_for_memory() -> None:
    # The parser's allocation for the first line fails; the next lines get a
    # fresh parser (the failed one crashed on reuse).
    data = b'"' + b"a" * 150_000_000 + b'"\n"up"\n"a b"\n'
    r = subprocess.run([CLI, "--jsonl"], input=data, capture_output=True,
                       preexec_fn=memory_limit(750), timeout=120)
    assert r.returncode == 1, r.stderr[:200]
    out = lines(r.stdout)
    assert len(out) == 3
    assert json.loads(out[0])["error"].startswith("input line 1 is ")
    assert out[1] == UP
    assert json.loads(out[2])["error"] == 'unparsed data left: "b"'


def test_inputs_are_capped() -> None:
    # /dev/zero: a file, a rule file, a line without end.
    for args, want in [
        (["-f", "/dev/zero"], "promsplit: /dev/zero: larger than 256 MiB, the most one input may hold"),
        (["check", "/dev/zero"],
         "/dev/zero: error: cannot read the file: larger than 256 MiB, the most one input may hold"),
    ]:
        r = run(*args)
        assert r.returncode == 2
        assert want in (r.stderr + r.stdout).decode()
    with open("/dev/zero", "rb") as zero:
        r = subprocess.run([CLI], stdin=zero, capture_output=True, timeout=120)
    assert r.returncode == 2
    assert r.stderr.decode() == (
        "promsplit: <stdin>: a record larger than 256 MiB, the most one input may hold\n"
    )


def check_output(tmp_path: Path, text: str | bytes, *args: str) -> tuple[int, str]:
    f = tmp_path / "x.yml"
    if isinstance(text, str):
        f.write_text(text, encoding="utf-8")
    else:
        f.write_bytes(text)
    r = run("check", *args, "x.yml", cwd=tmp_path, timeout=60)
    return r.returncode, r.stdout.decode("utf-8")


def test_check_duplicate_keys_and_merge_keys(tmp_path: Path) -> None:
    # A second "expr" is an error, not a rule that passes unread; merge keys
    # resolve as the server's loader resolves them: the mapping's own key
    # first, then the merged mappings in order.
    code, out = check_output(tmp_path, "groups:\n  - name: g\n    rules:\n      - alert: A\n"
                                       "        expr: up\n        expr: up b\n")
    assert code == 1
    assert out.splitlines()[0] == 'x.yml:6:9: error: the key "expr" is given twice (first at line 5)'
    code, out = check_output(tmp_path, """\
groups:
  - name: g
    rules:
      - &r {alert: Base, expr: up > 1}
      - &o {alert: Other, expr: a b}
      - alert: Merged
        <<: *r
      - alert: Own
        expr: x
        <<: *o
      - alert: FirstOfList
        <<: [*o, *r]
      - alert: SecondOfList
        <<: [{for: 5m}, *r]
""", "--json")
    results = {o["name"]: o for o in map(json.loads, out.splitlines())}
    assert results["Merged"]["tree"]["code"] == "up > 1"
    assert results["Own"]["tree"]["code"] == "x"
    assert results["FirstOfList"]["error"]["message"] == 'unparsed data left: "b"'
    assert results["SecondOfList"]["tree"]["code"] == "up > 1"
    assert code == 1


def test_check_escapes_what_a_terminal_would_act_on(tmp_path: Path) -> None:
    code, out = check_output(
        tmp_path, 'groups:\n  - name: "g\\e]0;x\\a"\n    rules:\n'
                  '      - alert: "A\\nx.yml:1:1: error: forged\\u0085"\n        expr: up b\n')
    assert code == 1
    assert out.splitlines()[0] == (
        'x.yml:5:18: error: unparsed data left: "b" '
        "(group g\\x1b]0;x\\x07, alert A\\x0ax.yml:1:1: error: forged\\u0085)"
    )
    assert not any(c in out for c in "\x1b\x07\x85")


def test_check_refuses_alias_bombs_and_deep_nesting_quickly(tmp_path: Path) -> None:
    # 30 KB of aliases stood for 200,000 rules of a kilobyte each; 500 KB of
    # nested flow mappings took the YAML library most of a minute.
    expr = " or ".join(["up"] * 250)
    lines = ["groups:", "  - name: g", "    rules: &rs", f'      - {{alert: A, expr: &e "{expr}"}}']
    lines += ["      - {alert: A, expr: *e}"] * 199 + ["  - {name: g, rules: *rs}"] * 1000
    code, out = check_output(tmp_path, "\n".join(lines) + "\n")
    assert code == 2
    assert re.fullmatch(r"x\.yml: error: aliases expand the rules to more than \d+ bytes "
                        r"\(16 times the file, and 1 MiB\); the file is not read\n", out), out
    depth = 100_000
    code, out = check_output(tmp_path, "groups: " + "{a: " * depth + "1" + "}" * depth + "\n")
    assert code == 2
    assert out.startswith("x.yml:1:409: error: flow collections nested deeper than 100 levels")
    # Within the bounds, aliases work as before: a shared list of rules.
    ok = 'groups:\n  - {name: a, rules: &rs [{record: r, expr: "a > 1"}]}\n'
    ok += "".join(f"  - {{name: {g}, rules: *rs}}\n" for g in "bc")
    code, out = check_output(tmp_path, ok, "--json")
    objs = [json.loads(line) for line in out.splitlines()]
    assert code == 0 and sum("tree" in o for o in objs) == 3
    assert [o["warning"]["line"] for o in objs if "warning" in o] == [2, 2]  # the rule again


def test_check_reads_utf16_as_its_characters(tmp_path: Path) -> None:
    # Lines, columns and the excerpt are those of the same file in UTF-8.
    want = check_output(tmp_path, RULES)
    for codec in ("utf-16", "utf-16-be"):
        data = RULES.encode(codec)
        if codec == "utf-16-be":
            data = b"\xfe\xff" + data
        assert check_output(tmp_path, data) == want
    code, out = check_output(tmp_path, b"\xff\xfe" + "groups:".encode("utf-16-le") + b"\x00\xd8")
    assert code == 2
    assert out == "x.yml: error: not valid UTF-16: a surrogate without its pair at byte 16\n"

"""promsplit explain: against a real Prometheus server with known data
(tests/prometheus/server.py) for what the nodes answer, and against tiny
fake servers for the faults a real one cannot show."""

from __future__ import annotations

import json
import os
import socket
import subprocess
import sys
import urllib.parse
import urllib.request
from pathlib import Path
from typing import Any, Iterator

import pytest

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "prometheus"))

from fake_server import Barrier, FakeServer, error, vector  # noqa: E402
from server import T, Prometheus  # noqa: E402

CLI = os.environ.get("PROMSPLIT_CLI") or str(REPO / "build" / "promsplit")
CASES = json.loads((REPO / "tests" / "prometheus" / "cases.json").read_text())["cases"]


def explain(*args: str, env: dict[str, str] | None = None, stdin: str | None = None) -> subprocess.CompletedProcess[str]:
    return subprocess.run([CLI, "explain", *args], input=stdin, capture_output=True, text=True, timeout=60,
                          env={**os.environ, "LANG": "C", "LC_ALL": "", **(env or {})})


@pytest.fixture(scope="module")
def server() -> Iterator[str]:
    with Prometheus() as url:
        yield url


def preorder(doc: dict[str, Any]) -> list[dict[str, Any]]:
    out, stack = [], [doc]
    while stack:
        node = stack.pop()
        out.append(node)
        stack += [c for c in (node["right"], node["left"]) if c is not None]
    return out


def without_results(doc: Any) -> Any:
    if isinstance(doc, dict):
        return {k: without_results(v) for k, v in doc.items() if k not in ("result", "verdict", "fires")}
    return doc


def server_series(url: str, code: str) -> int:
    """What the server itself answers for code at T: the oracle."""
    form = urllib.parse.urlencode({"query": code, "time": T}).encode()
    with urllib.request.urlopen(url + "/api/v1/query", form, timeout=30) as r:
        data = json.load(r)["data"]
    return 1 if data["resultType"] in ("scalar", "string") else len(data["result"])


@pytest.mark.parametrize("case", CASES, ids=[c["name"] for c in CASES])
def test_every_node_gets_what_the_server_answers(server: str, case: dict[str, Any]) -> None:
    args = ["--server", server, "--time", str(T), "--json"]
    if "range" in case:
        args += ["--range", case["range"], "--step", case["step"]]
    r = explain(*args, case["query"])
    assert (r.returncode, r.stderr) == (0, "")
    doc = json.loads(r.stdout)
    library = subprocess.run([CLI, case["query"]], capture_output=True, text=True, timeout=60).stdout
    assert without_results(doc) == json.loads(library)
    assert (doc["verdict"], doc["fires"]) == (case["verdict"], case["fires"])
    nodes = preorder(doc)
    assert len(nodes) == len(case["nodes"])
    for node, want in zip(nodes, case["nodes"]):
        assert node["code"] == want["code"]
        got = node["result"]
        assert {k: got.get(k) for k in want if k != "code"} == {k: v for k, v in want.items() if k != "code"}, node["code"]
        if "range" not in case:
            assert got["series"] == server_series(server, node["code"]), node["code"]


def test_the_tree_for_people(server: str) -> None:
    query = 'with (threshold = 1, high(j) = node_load{job=j} > threshold) high("api") and on(job) deploying{job="api"}'
    r = explain("--server", server + "/", "--time", "2024-01-01T01:00:00+01:00", query, env={"LANG": "C.UTF-8"})
    assert r.returncode == 0
    assert r.stdout == (
        'does not fire: the right side of `and on(job)` is empty: `deploying{job="api"}` has no series\n'
        f"at 2024-01-01T00:00:00Z, on {server}/\n"
        "\n"
        "and on(job)                 no series; 0 of 1 matched; emptied by the right side\n"
        "├─ >                        1 series, 3; kept 1 of 2\n"
        '│  ├─ node_load{job="api"}  2 series, 0.5 to 3\n'
        "│  └─ 1                     scalar 1\n"
        '└─ deploying{job="api"}     no series\n'
    )


def test_range_charts(server: str) -> None:
    args = ["--server", server, "--time", str(T), "--range", "10m", "--step", "1m", "node_load > 1 unless up == 0"]
    utf8 = explain(*args, env={"LC_ALL": "en_US.UTF-8"}).stdout.splitlines()
    ascii = explain(*args).stdout.splitlines()
    assert utf8[:2] == [
        "fires at 11 of 11 steps, with up to 1 series",
        f"from 2023-12-31T23:50:00Z to 2024-01-01T00:00:00Z every 1m, on {server}",
    ]
    assert utf8[3:] == [
        "unless           [███████████] 1 series",
        "├─ >             [▁▁▁████████] 1 to 2 series",
        "│  ├─ node_load  [███████████] 4 series",
        "│  └─ 1          [███████████] 1 series",
        "└─ ==            [███████████] 1 series",
        "   ├─ up         [███████████] 4 series",
        "   └─ 0          [███████████] 1 series",
    ]
    assert ascii[3:5] == ["unless           [###########] 1 series", "|- >             [___########] 1 to 2 series"]


def test_nodes_the_server_refuses_show_their_error(server: str) -> None:
    # The dialect's own operators and clauses are not the server's.
    r = explain("--server", server, "--time", str(T), "--json", "node_load > 4 or (up default 0) or topk(1, up) limit 1")
    assert r.returncode == 1
    nodes = preorder(json.loads(r.stdout))
    errors = {n["code"]: n["result"].get("error", "") for n in nodes}
    assert errors["node_load > 4"] == "" and nodes[2]["result"]["series"] == 1
    assert errors["up default 0"].startswith('bad_data: invalid parameter "query": ')
    assert "limit" in errors["topk(1, up) limit 1"]
    assert json.loads(r.stdout)["verdict"].startswith("cannot tell: the server did not evaluate the query: bad_data: ")


RULES = """\
groups:
  - name: g
    rules:
      - record: job:load:max
        expr: max by (job) (node_load) > 2
      - alert: Twice
        expr: up == 0
      - alert: Twice
        expr: up == 1
      - alert: Broken
        expr: up ==
"""


def test_a_rule_of_a_rule_file(server: str, tmp_path: Path) -> None:
    rules = tmp_path / "a:b.yml"  # the file's own colon does not confuse FILE:NAME
    rules.write_text(RULES)

    def series(spec: str) -> tuple[int, Any]:
        r = explain("--server", server, "--time", str(T), "--json", "--rule", spec)
        return r.returncode, json.loads(r.stdout)["result"]["series"] if r.returncode == 0 else r.stderr

    assert series(f"{rules}:job:load:max") == (0, 2)
    assert series(f"{rules}:8") == (0, 3)  # the second Twice, by its line
    code, message = series(f"{rules}:Twice")
    assert code == 2 and "has 2 rules named 'Twice', starting on lines 6, 8" in message
    code, message = series(f"{rules}:Missing")
    assert code == 2 and "has no rule named 'Missing'" in message
    r = explain("--server", server, "--rule", f"{rules}:Broken")
    assert r.returncode == 1
    assert r.stderr.startswith(f"{rules}:11:20: error: ") and "(group g, alert Broken)" in r.stderr
    query = tmp_path / "q.promql"
    query.write_text("# a comment\nup\n  == 1\n")
    r = explain("--server", server, "--time", str(T), "--json", "-f", str(query))
    assert json.loads(r.stdout)["result"]["series"] == 3


def test_a_rule_of_any_rule_file_that_check_reads(tmp_path: Path) -> None:
    # Several documents, a PrometheusRule, standard input: the rule's expr is
    # what is sent. A directory holds no one rule; a file that is not YAML is
    # told as check tells it.
    multi = tmp_path / "multi.yml"
    multi.write_text("groups: [{name: a, rules: [{alert: One, expr: up == 0}]}]\n---\n"
                     "groups: [{name: b, rules: [{alert: Two, expr: up == 1}]}]\n")
    crd = tmp_path / "crd.yaml"
    crd.write_text("apiVersion: monitoring.coreos.com/v1\nkind: PrometheusRule\nmetadata: {name: x}\n"
                   "spec:\n  groups:\n    - name: g\n      rules:\n        - alert: Three\n"
                   "          expr: rate(x[5m]) > 1\n")
    with FakeServer(lambda q: vector(1)) as fake:
        def sent(spec: str, stdin: str | None = None) -> str:
            r = explain("--server", fake.url, "--json", "--rule", spec, stdin=stdin)
            assert r.returncode == 0, r.stderr
            return str(json.loads(r.stdout)["code"])

        assert sent(f"{multi}:Two") == "up == 1"
        assert sent(f"{crd}:Three") == "rate(x[5m]) > 1"
        assert sent("-:Three", crd.read_text()) == "rate(x[5m]) > 1"
    r = explain("--server", "http://127.0.0.1:9", "--rule", f"{tmp_path}:One")
    assert (r.returncode, r.stderr) == (2, f"promsplit: --rule names a rule of one file, and {tmp_path} is a directory\n")
    bad = tmp_path / "bad.yml"
    bad.write_text("groups: [\n")
    r = explain("--server", "http://127.0.0.1:9", "--rule", f"{bad}:One")
    assert r.returncode == 2
    assert r.stderr.splitlines()[:2] == [f"{bad}:2:1: error: invalid YAML: while parsing a flow node: did not find expected node content", "    2 | "]


def closed_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return int(s.getsockname()[1])


def test_unreachable_server() -> None:
    url = f"http://127.0.0.1:{closed_port()}"
    r = explain("--server", url, "up > 1 and down")
    assert (r.returncode, r.stdout) == (2, "")
    assert r.stderr.startswith(f"promsplit: cannot reach {url}: ") and "refused" in r.stderr
    # TLS to a server that speaks none: a failed handshake is as clear.
    with FakeServer(lambda q: vector(1)) as fake:
        r = explain("--server", fake.url.replace("http:", "https:"), "up")
    assert r.returncode == 2 and r.stderr.startswith("promsplit: cannot reach https://127.0.0.1:")


def test_faults_show_on_their_node_and_the_rest_go_on() -> None:
    import time

    def answer(query: str) -> tuple[int, str, bytes]:
        if query == "slow":
            time.sleep(3)
        if query == "html":
            return 502, "text/html", b"<html>\n<b>Bad gateway</b>\n</html>"
        if query == "refused":
            return error("execution", "query processing would load too many samples")
        if query == "odd":
            return 200, "application/json", b'{"status": "success", "data": {"resultType": "vector"}}'
        return vector(2, "7")

    with FakeServer(answer) as fake:
        r = explain("--server", fake.url, "--timeout", "0.5", "--json", "ok or slow or html or refused or odd")
    assert r.returncode == 1
    results = {n["code"]: n["result"] for n in preorder(json.loads(r.stdout))}
    assert results["ok"] == {"series": 2, "type": "vector", "min": "7", "max": "7"}
    assert results["slow"] == {"error": "no reply within 0.5 s"}
    assert results["html"] == {"error": "the reply is not JSON (HTTP 502, text/html): <html> <b>Bad gateway</b> </html>"}
    assert results["refused"] == {"error": "execution: query processing would load too many samples"}
    assert results["odd"]["error"].startswith("the reply is not a query result (HTTP 200, application/json): ")


def test_the_server_s_texts_are_escaped_for_the_terminal() -> None:
    with FakeServer(lambda q: error("bad\x1b]0;x\x07", "no\x1bc")) as fake:
        r = explain("--server", fake.url, "--time", "0", "up")
    assert r.returncode == 1 and not any(c in r.stdout for c in "\x1b\x07")
    assert r.stdout.splitlines()[0] == "cannot tell: the server did not evaluate the query: bad\\x1b]0;x\\x07: no\\x1bc"
    assert r.stdout.splitlines()[-1] == "up  error: bad\\x1b]0;x\\x07: no\\x1bc"


def test_requests_carry_the_headers_and_go_only_to_the_query_api() -> None:
    with FakeServer(lambda q: vector(1)) as fake:
        r = explain("--server", fake.url + "/prefix/", "--time", "1.5", "--header", "Authorization: Bearer s3cret",
                    "--header", "X-Scope-OrgID: team", "a > 1 or b")
    assert r.returncode == 0
    assert {q["form"]["query"][0] for q in fake.requests} == {"(a > 1) or b", "a > 1", "a", "1", "b"}
    for q in fake.requests:
        assert q["path"] == "/prefix/api/v1/query"
        assert q["form"]["time"] == ["1.5"]
        assert q["headers"]["Authorization"] == "Bearer s3cret"
        assert q["headers"]["X-Scope-OrgID"] == "team"


def test_at_most_four_requests_in_flight() -> None:
    # Eight distinct codes after the root, which goes alone.
    query = "a or b or c or d or e"
    barrier = Barrier(4, skip={"(((a or b) or c) or d) or e"})
    with FakeServer(barrier) as fake:
        r = explain("--server", fake.url, "--json", query)
    assert r.returncode == 0
    assert len(fake.requests) == 9
    assert barrier.most == 4


def test_at_most_200_nodes() -> None:
    query = " or ".join(f"m{i}" for i in range(150))  # 299 nodes
    with FakeServer(lambda q: vector(1)) as fake:
        r = explain("--server", fake.url, "--json", query)
    assert r.returncode == 0
    nodes = preorder(json.loads(r.stdout))
    assert len(nodes) == 299
    assert [n["result"] is not None for n in nodes] == [True] * 200 + [False] * 99
    assert len(fake.requests) == 200
    assert "only the first 200 of the 299 nodes were sent" in r.stderr
    with FakeServer(lambda q: vector(1)) as fake:
        r = explain("--server", fake.url, query)
    assert r.stdout.splitlines()[2] == "only the first 200 of the 299 nodes were sent"


@pytest.mark.parametrize("args, problem", [
    (["up"], "--server URL is needed"),
    (["--server", "ftp://h", "up"], "--server wants an http:// or https:// URL, not 'ftp://h'"),
    (["--server", "http://h"], "no query"),
    (["--server", "http://h", "--range", "1h", "up"], "--range and --step go together"),
    (["--server", "http://h", "--range", "1d", "--step", "1s", "up"], "--range / --step makes more than 11000 steps"),
    (["--server", "http://h", "--step", "0s", "--range", "1h", "up"], "--step wants a duration such as 5m or 1h30m, not '0s'"),
    (["--server", "http://h", "--time", "yesterday", "up"], "--time wants Unix seconds or an RFC 3339 time, not 'yesterday'"),
    (["--server", "http://h", "--header", "Authorization Bearer x", "up"], "--header wants 'Name: value'"),
    (["--server", "http://h", "--timeout", "0", "up"], "--timeout wants seconds"),
    (["--server", "http://h", "up", "down"], "more than one query"),
    (["--server", "http://h", "--bogus", "up"], "unknown option '--bogus'"),
])
def test_usage_errors(args: list[str], problem: str) -> None:
    r = explain(*args)
    assert (r.returncode, r.stdout) == (2, "")
    assert r.stderr.startswith("promsplit explain: " + problem)


def test_a_query_that_does_not_split_is_not_sent() -> None:
    with FakeServer(lambda q: vector(1)) as fake:
        r = explain("--server", fake.url, "up ==")
    assert r.returncode == 1 and r.stderr.startswith("<query>:1:6: error: ")
    assert fake.requests == []

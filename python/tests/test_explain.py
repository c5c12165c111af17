"""promsplit.explain: against a real Prometheus server with known data
(tests/prometheus/server.py), and against tiny fake servers for the faults
a real one cannot show. The expected results are those the tool's tests
check (tests/prometheus/cases.json), under the same names."""

from __future__ import annotations

import datetime
import json
import socket
import sys
import time
from pathlib import Path
from typing import Any, Iterator

import pytest

import promsplit

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "prometheus"))

from fake_server import Barrier, FakeServer, error, vector  # noqa: E402
from server import T, Prometheus  # noqa: E402

CASES = json.loads((REPO / "tests" / "prometheus" / "cases.json").read_text())["cases"]


@pytest.fixture(scope="module")
def server() -> Iterator[str]:
    with Prometheus() as url:
        yield url


def expected(want: dict[str, Any]) -> dict[str, Any]:
    """A node of cases.json as Result members: values as floats, lists as tuples."""
    out = {}
    for key, value in want.items():
        if key in ("min", "max"):
            value = float(value)
        elif isinstance(value, list):
            value = tuple(value)
        if key != "code":
            out[key] = value
    return out


@pytest.mark.parametrize("case", CASES, ids=[c["name"] for c in CASES])
def test_every_node_gets_what_the_server_answers(server: str, case: dict[str, Any]) -> None:
    kwargs = {"range": case["range"], "step": case["step"]} if "range" in case else {}
    e = promsplit.explain(case["query"], server, T, **kwargs)
    assert (e.verdict, e.fires, e.nodes, e.sent) == (case["verdict"], case["fires"], len(case["nodes"]), len(case["nodes"]))
    nodes = list(e.tree.walk())
    assert [n.code for n in nodes] == [w["code"] for w in case["nodes"]]
    for node, want in zip(nodes, case["nodes"]):
        assert node.result is not None
        got = node.result._asdict()
        assert {k: got[k] for k in expected(want)} == expected(want), node.code
    # The tree is the split tree, with results added.
    plain = promsplit.split(case["query"])
    assert [n.code for n in plain.walk()] == [n.code for n in nodes]


def test_times_in_every_form_are_the_same_moment(server: str) -> None:
    moments = [T, float(T), str(T), "2024-01-01T01:00:00+01:00", datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)]
    for moment in moments:
        assert promsplit.explain("up == 1", server, moment).tree.result.series == 3  # type: ignore[union-attr]


def test_errors_show_on_their_node_and_the_rest_go_on() -> None:
    def answer(query: str) -> tuple[int, str, bytes]:
        if query == "slow":
            time.sleep(3)
        if query == "html":
            return 502, "text/html", b"<html>\n<b>Bad gateway</b>\n</html>"
        if query == "refused":
            return error("execution", "query processing would load too many samples")
        return vector(2, "7")

    with FakeServer(answer) as fake:
        e = promsplit.explain("ok or slow or html or refused", fake.url, timeout=0.5)
    results = {n.code: n.result for n in e.tree.walk()}
    assert results["ok"] == promsplit.Result(series=2, type="vector", min=7.0, max=7.0)
    assert results["slow"] == promsplit.Result(error="no reply within 0.5 s")
    assert results["html"] == promsplit.Result(error="the reply is not JSON (HTTP 502, text/html): <html> <b>Bad gateway</b> </html>")
    assert results["refused"] == promsplit.Result(error="execution: query processing would load too many samples")
    assert (e.verdict, e.fires) == ("fires with 2 series", True)  # the root answered


def test_unreachable_server() -> None:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        url = f"http://127.0.0.1:{s.getsockname()[1]}"
    with pytest.raises(promsplit.ServerUnreachableError, match=f"^cannot reach {url}: .*refused"):
        promsplit.explain("up > 1 and down", url)


def test_requests_carry_the_headers_four_at_a_time() -> None:
    barrier = Barrier(4, skip={"(((a or b) or c) or d) or e"})
    with FakeServer(barrier) as fake:
        promsplit.explain("a or b or c or d or e", fake.url + "/p/", 1.5, headers={"Authorization": "Bearer s3cret"})
    assert len(fake.requests) == 9 and barrier.most == 4
    for q in fake.requests:
        assert (q["path"], q["form"]["time"], q["headers"]["Authorization"]) == ("/p/api/v1/query", ["1.5"], "Bearer s3cret")


def test_at_most_200_nodes() -> None:
    with FakeServer(lambda q: vector(1)) as fake:
        e = promsplit.explain(" or ".join(f"m{i}" for i in range(150)), fake.url)
    assert (e.nodes, e.sent, len(fake.requests)) == (299, 200, 200)
    assert [n.result is not None for n in e.tree.walk()] == [True] * 200 + [False] * 99


@pytest.mark.parametrize("kwargs, problem", [
    ({"server": "ftp://h"}, "server wants an http:// or https:// URL"),
    ({"range": "1h"}, "range and step go together"),
    ({"range": "1d", "step": "1s"}, "range / step makes more than 11000 steps"),
    ({"range": "1h", "step": "1x"}, "step wants a duration such as 5m or 1h30m, not '1x'"),
    ({"time": "yesterday"}, "time wants Unix seconds or an RFC 3339 time, not 'yesterday'"),
    ({"timeout": 0}, "timeout wants seconds"),
    ({"headers": {"X-A": "b\r\nX-Injected: 1"}}, "headers: not a valid header"),
])
def test_bad_arguments(kwargs: dict[str, Any], problem: str) -> None:
    kwargs = {"server": "http://127.0.0.1:9", **kwargs}
    with pytest.raises(ValueError, match="^" + problem):
        promsplit.explain("up", **kwargs)
    with pytest.raises(promsplit.ParseError):
        promsplit.explain("up ==", "http://127.0.0.1:9")

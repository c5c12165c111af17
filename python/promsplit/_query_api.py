"""The server's HTTP query API, through urllib: the request that evaluates
one node's code (/api/v1/query at a moment, /api/v1/query_range over a
range) and its reply read into what explain needs. Requests go to the
server's URL only: proxies from the environment are not used and redirects
are not followed.
"""

from __future__ import annotations

import datetime as _dt
import json
import math
import re
import socket
import time
import urllib.error
import urllib.parse
import urllib.request
from typing import Any, Final, NamedTuple, Optional, Union

MAX_BODY: Final = 64 << 20
_USER_AGENT: Final = "promsplit-python"

Moment = Union[None, int, float, str, _dt.datetime]
Span = Union[int, float, str, _dt.timedelta]


class ServerUnreachableError(OSError):
    """No connection could be made to the server (refused, unknown host,
    TLS failure, no connection within the timeout)."""


class Evaluation(NamedTuple):
    """When the nodes are evaluated, in whole milliseconds: at ``time_ms``,
    or (``range_ms`` not None) at every step over the range before it."""

    time_ms: int
    range_ms: Optional[int] = None
    step_ms: Optional[int] = None

    @property
    def start_ms(self) -> int:
        return self.time_ms - (self.range_ms or 0)

    @property
    def steps(self) -> int:
        return 1 if self.range_ms is None else self.range_ms // (self.step_ms or 1) + 1


class Answer(NamedTuple):
    """What the server answered for one code (see Result for the members)."""

    error: Optional[str] = None
    type: Optional[str] = None
    series: int = 0
    labels: tuple[dict[str, str], ...] = ()
    min: Optional[float] = None
    max: Optional[float] = None
    some_nan: bool = False
    steps: Optional[tuple[int, ...]] = None


_UNITS: Final = {"ms": 1, "s": 1000, "m": 60_000, "h": 3_600_000, "d": 86_400_000,
                 "w": 604_800_000, "y": 31_536_000_000}
_DURATION: Final = re.compile(r"(\d+)(ms|s|m|h|d|w|y)")
_SECONDS: Final = re.compile(r"\d{1,12}(?:\.\d+)?")
_LONGEST: Final = 1000 * _UNITS["y"]


def _seconds_ms(text: str) -> int:
    whole, _, frac = text.partition(".")
    return int(whole) * 1000 + int((frac + "000")[:3])


def duration_ms(value: Span, what: str) -> int:
    """A duration ("5m", "1h30m", seconds as a number or text) in ms."""
    if isinstance(value, _dt.timedelta):
        ms = round(value.total_seconds() * 1000)
    elif isinstance(value, (int, float)) and not isinstance(value, bool):
        ms = round(value * 1000)
    elif isinstance(value, str) and _SECONDS.fullmatch(value):
        ms = _seconds_ms(value)
    elif isinstance(value, str) and value and _DURATION.sub("", value) == "":
        parts = [(int(n), _UNITS[u]) for n, u in _DURATION.findall(value)]
        if any(a[1] <= b[1] for a, b in zip(parts, parts[1:])):
            raise ValueError(f"{what} wants a duration such as 5m or 1h30m, not {value!r}")
        ms = sum(n * unit for n, unit in parts)
    else:
        raise ValueError(f"{what} wants a duration such as 5m or 1h30m, not {value!r}")
    if not 0 <= ms <= _LONGEST:
        raise ValueError(f"{what} is out of range: {value!r}")
    return ms


def time_ms(value: Moment) -> int:
    """A moment (Unix seconds, RFC 3339 text, a datetime; None for now) in ms."""
    if value is None:
        return round(_dt.datetime.now(_dt.timezone.utc).timestamp() * 1000)
    if isinstance(value, _dt.datetime):
        if value.tzinfo is None:
            raise ValueError("time: a datetime needs a time zone")
        return round(value.timestamp() * 1000)
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return round(value * 1000)
    if isinstance(value, str):
        if _SECONDS.fullmatch(value):
            return _seconds_ms(value)
        m = re.fullmatch(r"(\d{4}-\d\d-\d\d[Tt]\d\d:\d\d:\d\d)(?:\.(\d+))?([Zz]|[+-]\d\d:\d\d)", value)
        if m:
            zone = "+00:00" if m.group(3) in ("Z", "z") else m.group(3)
            moment = _dt.datetime.fromisoformat(m.group(1).replace("t", "T") + zone)
            return round(moment.timestamp()) * 1000 + int(((m.group(2) or "") + "000")[:3])
    raise ValueError(f"time wants Unix seconds or an RFC 3339 time, not {value!r}")


def seconds_text(ms: int) -> str:
    """Seconds as the API takes them: "1704067200", "0.5"."""
    whole, frac = divmod(ms, 1000)
    return str(whole) if frac == 0 else f"{whole}.{frac:03d}".rstrip("0")


def rfc3339_text(ms: int) -> str:
    moment = _dt.datetime.fromtimestamp(ms // 1000, _dt.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S")
    return moment + (f".{ms % 1000:03d}" if ms % 1000 else "") + "Z"


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args: Any, **kwargs: Any) -> None:
        return None  # the 3xx reply itself comes back, as an HTTPError


_OPENER: Final = urllib.request.build_opener(urllib.request.ProxyHandler({}), _NoRedirect())


class Reply(NamedTuple):
    status: int
    content_type: str
    body: bytes


def post(server: str, evaluation: Evaluation, code: str, headers: dict[str, str],
         timeout_ms: int) -> Union[Reply, Answer]:
    """Sends the request for code; the reply, or an Answer with the error.
    Raises ServerUnreachableError when no connection could be made."""
    form: dict[str, str] = {"query": code}
    if evaluation.range_ms is None:
        path = "/api/v1/query"
        form["time"] = seconds_text(evaluation.time_ms)
    else:
        path = "/api/v1/query_range"
        form.update(start=seconds_text(evaluation.start_ms), end=seconds_text(evaluation.time_ms),
                    step=seconds_text(evaluation.step_ms or 0))
    request = urllib.request.Request(
        server.rstrip("/") + path, data=urllib.parse.urlencode(form).encode(), method="POST",
        headers={"Accept": "application/json", "User-Agent": _USER_AGENT, **headers},
    )
    timeout = timeout_ms / 1000
    deadline = time.monotonic() + timeout
    try:
        # The socket's timeout bounds each wait; the body is read against the
        # deadline too, so a server that trickles cannot stretch it much.
        with _OPENER.open(request, timeout=timeout) as r:
            status, content_type = r.status, r.headers.get("Content-Type", "")
            body = _read(r, deadline)
    except urllib.error.HTTPError as e:
        status, content_type = e.code, e.headers.get("Content-Type", "")
        try:
            body = _read(e, deadline)
        except (OSError, _TooLarge) as inner:
            return _failure(inner, timeout_ms)
    except urllib.error.URLError as e:
        reason = e.reason
        if isinstance(reason, socket.timeout):
            raise ServerUnreachableError(f"no connection within {seconds_text(timeout_ms)} s") from e
        raise ServerUnreachableError(str(reason)) from e
    except (OSError, _TooLarge) as e:
        return _failure(e, timeout_ms)
    return Reply(status, content_type, body)


class _TooLarge(Exception):
    pass


def _read(r: Any, deadline: float) -> bytes:
    chunks: list[bytes] = []
    size = 0
    while True:
        if time.monotonic() > deadline:
            raise socket.timeout
        chunk = r.read(1 << 16)
        if not chunk:
            return b"".join(chunks)
        size += len(chunk)
        if size > MAX_BODY:
            raise _TooLarge
        chunks.append(chunk)


def _failure(e: BaseException, timeout_ms: int) -> Answer:
    if isinstance(e, _TooLarge):
        return Answer(error=f"the reply is larger than {MAX_BODY >> 20} MiB")
    if isinstance(e, (socket.timeout, TimeoutError)):
        return Answer(error=f"no reply within {seconds_text(timeout_ms)} s")
    return Answer(error=str(e) or type(e).__name__)


def _excerpt(body: bytes) -> str:
    text = re.sub(r"[\x00-\x1f\x7f]+", " ", body.decode("utf-8", "replace")).strip()
    return text if len(text) <= 80 else text[:80].rstrip() + "..."


def _number(text: str) -> float:
    return float(text.replace("Inf", "inf"))


def read_answer(reply: Reply, evaluation: Evaluation) -> Answer:
    """The reply to post() as an Answer."""
    what = f"HTTP {reply.status}" + (f", {reply.content_type}" if reply.content_type else "")
    try:
        doc = json.loads(reply.body)
        if not isinstance(doc, dict):
            raise ValueError
    except ValueError:
        return Answer(error=f"the reply is not JSON ({what}): {_excerpt(reply.body)}")
    if doc.get("status") == "error":
        message = doc.get("error") if isinstance(doc.get("error"), str) else "(no message)"
        kind = doc.get("errorType")
        return Answer(error=f"{kind}: {message}" if isinstance(kind, str) and kind else message)
    try:
        if doc.get("status") != "success":
            raise ValueError
        return _result(doc["data"]["resultType"], doc["data"]["result"], evaluation)
    except (KeyError, TypeError, ValueError, IndexError):
        return Answer(error=f"the reply is not a query result ({what}): {_excerpt(reply.body)}")


def _result(kind: str, result: Any, evaluation: Evaluation) -> Answer:
    values: list[float] = []
    if kind in ("scalar", "string"):
        if not isinstance(result[1], str):
            raise ValueError
        if kind == "scalar":
            values.append(_number(result[1]))
        return _with_values(Answer(type=kind, series=1), values)
    if kind not in ("vector", "matrix"):
        raise ValueError
    counts = [0] * evaluation.steps if evaluation.range_ms is not None else None
    all_labels = []
    for s in result:
        metric = s["metric"]
        if not isinstance(metric, dict):
            raise ValueError
        all_labels.append(metric)
        pairs = [s["value"]] if kind == "vector" else s.get("values", [])
        for t, text in pairs:
            if not isinstance(text, str):
                raise ValueError
            values.append(_number(text))
            if counts is not None:
                ms = round(float(t) * 1000)
                k = (ms - evaluation.start_ms + (evaluation.step_ms or 1) // 2) // (evaluation.step_ms or 1)
                if ms >= evaluation.start_ms and 0 <= k < len(counts):
                    counts[k] += 1
    labels = tuple(all_labels) if evaluation.range_ms is None else ()
    return _with_values(Answer(type=kind, series=len(result), labels=labels,
                               steps=tuple(counts) if counts is not None else None), values)


def _with_values(a: Answer, values: list[float]) -> Answer:
    if not values:
        return a
    numbers = [v for v in values if not math.isnan(v)]
    if not numbers:
        return a._replace(min=math.nan, max=math.nan, some_nan=True)
    return a._replace(min=min(numbers), max=max(numbers), some_nan=len(numbers) < len(values))

"""A real Prometheus server with known data, for the tests of explain.

Debian's ``prometheus`` package (its server and ``promtool``) serves the
series of ``SERIES`` below: OpenMetrics text written here, turned into
blocks by ``promtool tsdb create-blocks-from openmetrics``, loaded by a
server on 127.0.0.1 at a free port with a storage directory of its own. The
samples lie every minute from ten minutes before ``T`` to ``T`` (a fixed
moment, far back, so the retention is set long enough to keep them).

As a module: ``with Prometheus() as url: ...``. As a script (for tests in
other languages): prints the URL on a line, then serves until its standard
input closes, so the server goes when the test process does, however it
ends.
"""

from __future__ import annotations

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path
from typing import Callable, Optional

T = 1704067200  # 2024-01-01T00:00:00Z
STEP = 60
POINTS = 11  # T - 10m ... T

# Each series and its value at sample k (0 at T - 10m, 10 at T).
SERIES: dict[str, Callable[[int], float]] = {
    'up{job="api",instance="a"}': lambda k: 1,
    'up{job="api",instance="b"}': lambda k: 1,
    'up{job="db",instance="c"}': lambda k: 0,
    'up{job="cache",instance="d"}': lambda k: 1,
    'node_load{job="api",instance="a"}': lambda k: 0.5,
    'node_load{job="api",instance="b"}': lambda k: 3,
    'node_load{job="db",instance="c"}': lambda k: 0.5 * k,  # above 1 from k = 3
    'node_load{job="cache",instance="d"}': lambda k: 0.2,
    'node_load_limit{job="api",instance="a"}': lambda k: 1,
    'node_load_limit{job="api",instance="b"}': lambda k: 1,
    'node_load_limit{job="db",instance="c"}': lambda k: 10,
    'maintenance{job="db",instance="c"}': lambda k: 1,
    'deploying{job="db"}': lambda k: 1,
    'team_alerting{job="api",team="web"}': lambda k: 1,
    # Counters: 2/s, 10/s, 0.1/s, 10/s and 0/s.
    'http_requests_total{job="api",instance="a",code="500"}': lambda k: 120 * k,
    'http_requests_total{job="api",instance="a",code="200"}': lambda k: 600 * k,
    'http_requests_total{job="api",instance="b",code="500"}': lambda k: 6 * k,
    'http_requests_total{job="api",instance="b",code="200"}': lambda k: 600 * k,
    'http_requests_total{job="db",instance="c",code="500"}': lambda k: 0,
}
COUNTERS = {"http_requests_total"}


def openmetrics() -> str:
    """The fixture as OpenMetrics text, one metric family after another."""
    families: dict[str, list[str]] = {}
    for series, value in SERIES.items():
        name = series.split("{", 1)[0]
        lines = families.setdefault(name, [])
        for k in range(POINTS):
            lines.append(f"{series} {value(k):g} {T - (POINTS - 1 - k) * STEP}")
    out = []
    for name, lines in families.items():
        kind = "counter" if name in COUNTERS else "gauge"
        family = name.removesuffix("_total")
        out.append(f"# TYPE {family} {kind}")
        out.extend(lines)
    out.append("# EOF")
    return "\n".join(out) + "\n"


def _die_with_parent() -> None:
    """In the server's process before it starts: the kernel stops it when
    the test process ends, even when that is killed and cleans up nothing."""
    import ctypes

    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def _free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return int(s.getsockname()[1])


class Prometheus:
    """The server, started on enter and stopped on exit (also on an error)."""

    def __init__(self) -> None:
        self.url = ""
        self._dir: Optional[Path] = None
        self._process: Optional[subprocess.Popen[bytes]] = None

    def __enter__(self) -> str:
        for tool in ("prometheus", "promtool"):
            if shutil.which(tool) is None:
                raise RuntimeError(
                    f"{tool} is not installed: the tests of explain need Debian's prometheus "
                    "package (scripts/install-deps.sh test installs it)"
                )
        self._dir = Path(tempfile.mkdtemp(prefix="promsplit-prometheus-"))
        try:
            self._start()
        except BaseException:
            self.__exit__()
            raise
        return self.url

    def _start(self) -> None:
        assert self._dir is not None
        data = self._dir / "data"
        (self._dir / "fixture.om").write_text(openmetrics())
        subprocess.run(
            ["promtool", "tsdb", "create-blocks-from", "openmetrics", str(self._dir / "fixture.om"), str(data)],
            check=True, capture_output=True, timeout=60,
        )
        (self._dir / "prometheus.yml").write_text("global:\n  scrape_interval: 1h\n")
        # A port found free may be taken before the server binds it: try again.
        for _ in range(5):
            port = _free_port()
            log = open(self._dir / "log.txt", "wb")
            self._process = subprocess.Popen(
                [
                    "prometheus",
                    f"--config.file={self._dir / 'prometheus.yml'}",
                    f"--storage.tsdb.path={data}",
                    "--storage.tsdb.retention.time=100y",
                    f"--web.listen-address=127.0.0.1:{port}",
                    "--log.level=warn",
                ],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, preexec_fn=_die_with_parent,
            )
            log.close()
            self.url = f"http://127.0.0.1:{port}"
            if self._wait_ready():
                return
            self._stop_process()
        raise RuntimeError("prometheus did not start:\n" + (self._dir / "log.txt").read_text()[-2000:])

    def _wait_ready(self) -> bool:
        assert self._process is not None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self._process.poll() is not None:
                return False
            try:
                with urllib.request.urlopen(self.url + "/-/ready", timeout=1) as r:
                    if r.status == 200:
                        return True
            except OSError:
                pass
            time.sleep(0.05)
        return False

    def _stop_process(self) -> None:
        p, self._process = self._process, None
        if p is None or p.poll() is not None:
            return
        p.terminate()
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()

    def __exit__(self, *exc: object) -> None:
        try:
            self._stop_process()
        finally:
            if self._dir is not None:
                shutil.rmtree(self._dir, ignore_errors=True)
                self._dir = None


def main() -> None:
    server = Prometheus()
    # A TERM or HUP stops the server as the end of standard input does.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda *_: sys.exit(0))
    with server as url:
        print(url, flush=True)
        try:
            while os.read(0, 4096):
                pass
        except OSError:
            pass


if __name__ == "__main__":
    main()

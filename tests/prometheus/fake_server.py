"""Tiny local HTTP servers that answer the query API as a real server
cannot be made to: slowly, with HTML, with an error, with a barrier that
shows how many requests are in flight. For the fault tests of explain.

``FakeServer(answer)`` serves on 127.0.0.1 at a free port; ``answer(query)``
gets the form's ``query`` and returns (status, content type, body) after
sleeping as it likes. Every request is recorded (path, method, headers,
form) in ``requests``.
"""

from __future__ import annotations

import json
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import Any, Callable

Answer = Callable[[str], "tuple[int, str, bytes]"]


def vector(n: int, value: str = "1") -> "tuple[int, str, bytes]":
    """A successful answer with n series."""
    result = [{"metric": {"i": str(i)}, "value": [0, value]} for i in range(n)]
    body = {"status": "success", "data": {"resultType": "vector", "result": result}}
    return 200, "application/json", json.dumps(body).encode()


def error(error_type: str, message: str, status: int = 422) -> "tuple[int, str, bytes]":
    body = {"status": "error", "errorType": error_type, "error": message}
    return status, "application/json", json.dumps(body).encode()


class FakeServer:
    def __init__(self, answer: Answer) -> None:
        self.requests: list[dict[str, Any]] = []
        self._lock = threading.Lock()
        fake = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            # The status line, headers and body in one write, without
            # Nagle's delay: a reply is one packet, as a real server's is.
            wbufsize = 1 << 16
            disable_nagle_algorithm = True

            def do_POST(self) -> None:
                length = int(self.headers.get("Content-Length") or 0)
                form = urllib.parse.parse_qs(self.rfile.read(length).decode(), keep_blank_values=True)
                with fake._lock:
                    fake.requests.append(
                        {"path": self.path, "method": "POST", "headers": dict(self.headers), "form": form}
                    )
                status, content_type, body = answer(form.get("query", [""])[0])
                try:
                    self.send_response(status)
                    self.send_header("Content-Type", content_type)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                except OSError:
                    pass  # the client gave up (a timeout test)

            def log_message(self, *args: Any) -> None:
                pass

        self._server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self.url = f"http://127.0.0.1:{self._server.server_address[1]}"
        self._thread = threading.Thread(target=self._server.serve_forever, args=(0.05,), daemon=True)

    def __enter__(self) -> "FakeServer":
        self._thread.start()
        return self

    def __exit__(self, *exc: object) -> None:
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(timeout=10)


class Barrier:
    """An answer that holds requests in batches, to see how many a client
    keeps in flight: a batch is released once ``width`` requests are in
    (or ``patience`` seconds pass) and then ``grace`` seconds more, in which
    any further request the client has sent shows up. ``most`` is the most
    seen at once: exactly ``width`` for a client that keeps up to ``width``
    in flight, whatever the machine's load. Queries in ``skip`` are answered
    at once."""

    def __init__(self, width: int, skip: "set[str] | None" = None, patience: float = 10.0,
                 grace: float = 0.3) -> None:
        self.width, self.skip, self.patience, self.grace = width, skip or set(), patience, grace
        self.most = 0
        self._in_flight = 0
        self._batch = 0
        self._cond = threading.Condition()

    def __call__(self, query: str) -> "tuple[int, str, bytes]":
        if query in self.skip:
            return vector(1)
        with self._cond:
            self._in_flight += 1
            self.most = max(self.most, self._in_flight)
            self._cond.notify_all()
            batch = self._batch
            self._cond.wait_for(lambda: self._batch != batch or self._in_flight >= self.width,
                                timeout=self.patience)
            if self._batch == batch:
                self._cond.wait_for(lambda: self._batch != batch or self._in_flight > self.width,
                                    timeout=self.grace)
                if self._batch == batch:
                    self._batch += 1
                    self._cond.notify_all()
            self._in_flight -= 1
        return vector(1)

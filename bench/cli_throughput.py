#!/usr/bin/env python3
"""Throughput of the tool's batch modes on the real expressions: plain lines,
JSON Lines (strings and objects with an id) and NUL-separated input.

usage: bench/cli_throughput.py [TOOL] [CORPUS_DIR]
  TOOL defaults to build/promsplit, CORPUS_DIR to ../shared/corpus beside the
  checkout. The single-line expressions are used (the only ones plain line
  mode can take), repeated to 200,000 queries; each mode runs 5 times and the
  best time counts.
"""

from __future__ import annotations

import json
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
tool = sys.argv[1] if len(sys.argv) > 1 else str(REPO / "build" / "promsplit")
corpus = Path(sys.argv[2]) if len(sys.argv) > 2 else REPO.parent / "shared" / "corpus"

queries = [json.loads(line)["q"] for line in (corpus / "real_rules.jsonl").open()]
queries = [q for q in queries if "\n" not in q and "\r" not in q]
queries = (queries * (200_000 // len(queries) + 1))[:200_000]

inputs = {
    "lines": ([], "".join(q + "\n" for q in queries).encode()),
    "jsonl strings": (["--jsonl"], "".join(json.dumps(q) + "\n" for q in queries).encode()),
    "jsonl objects": (
        ["--jsonl"],
        "".join(json.dumps({"q": q, "id": i}) + "\n" for i, q in enumerate(queries)).encode(),
    ),
    "nul": (["-0"], "".join(q + "\0" for q in queries).encode()),
}
best: dict[str, float] = {}
for name, (args, data) in inputs.items():
    times = []
    for _ in range(5):
        start = time.perf_counter()
        subprocess.run([tool, *args], input=data, stdout=subprocess.DEVNULL, check=False)
        times.append(time.perf_counter() - start)
    best[name] = min(times)
for name, t in best.items():
    print(f"{name:14s} {len(queries) / t:10,.0f} queries/s  {t / best['lines']:.2f}x the time of lines")

#!/usr/bin/env python3
"""Time of `promsplit check` on a rule file of 10,000 rules (the real
expressions, as plain, quoted and block scalars in turn, 100 groups).

usage: bench/check_rules.py [TOOL] [CORPUS_DIR]
"""

from __future__ import annotations

import json
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
tool = sys.argv[1] if len(sys.argv) > 1 else str(REPO / "build" / "promsplit")
corpus = Path(sys.argv[2]) if len(sys.argv) > 2 else REPO.parent / "shared" / "corpus"

queries = [json.loads(line)["q"] for line in (corpus / "real_rules.jsonl").open()]
out = ["groups:"]
for i in range(10_000):
    q = queries[i % len(queries)]
    if i % 100 == 0:
        out += [f"  - name: group{i // 100}", "    rules:"]
    out.append(f"      - alert: Rule{i}")
    if "\n" in q or i % 3 == 0:
        out.append("        expr: |")
        out += ["          " + line for line in q.splitlines()]
    elif i % 3 == 1:
        out.append("        expr: " + json.dumps(q))
    else:
        out.append("        expr: '" + q.replace("'", "''") + "'")
    out.append("        for: 5m")
with tempfile.NamedTemporaryFile("w", suffix=".yml") as f:
    f.write("\n".join(out) + "\n")
    f.flush()
    size = Path(f.name).stat().st_size
    times = []
    for _ in range(5):
        start = time.perf_counter()
        r = subprocess.run([tool, "check", f.name], stdout=subprocess.PIPE, check=False)
        times.append(time.perf_counter() - start)
    failures = r.stdout.count(b": error: ")
print(f"check: 10,000 rules ({size / 1e6:.1f} MB) in {min(times):.3f} s (best of 5), {failures} failing")

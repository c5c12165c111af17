#!/usr/bin/env python3
"""Time of `promsplit check` on a rule file of 10,000 rules (the real
expressions, as plain, quoted and block scalars in turn, 100 groups), and
on two large layouts whose positions once took time quadratic in the rules:
160,000 rules as block scalars, and 20,000 rules on one line of JSON.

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


def best_of(text: str, runs: int) -> tuple[float, int, int]:
    """(best time, file size, failures) of check on text."""
    with tempfile.NamedTemporaryFile("w", suffix=".yml") as f:
        f.write(text)
        f.flush()
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            r = subprocess.run([tool, "check", f.name], stdout=subprocess.PIPE, check=False)
            times.append(time.perf_counter() - start)
        return min(times), Path(f.name).stat().st_size, r.stdout.count(b": error: ")


t, size, failures = best_of("\n".join(out) + "\n", 5)
print(f"check: 10,000 rules ({size / 1e6:.1f} MB) in {t:.3f} s (best of 5), {failures} failing")

block = ["groups:", "- name: g", "  rules:"]
for i in range(160_000):
    block += [f"  - alert: A{i}", "    expr: |", f'      rate(x{{job="j{i}"}}[5m]) > 1', "        and up"]
t, size, _ = best_of("\n".join(block) + "\n", 3)
print(f"check: 160,000 rules in block layout ({size / 1e6:.1f} MB) in {t:.3f} s (best of 3)")

rules = [{"alert": f"A{i}", "expr": f'rate(x{{job="j{i}"}}[5m]) > 1 and up b'} for i in range(20_000)]
t, size, failures = best_of(json.dumps({"groups": [{"name": "g", "rules": rules}]}), 3)
print(f"check: 20,000 rules on one line ({size / 1e6:.1f} MB) in {t:.3f} s (best of 3), "
      f"{failures} failing")

#!/usr/bin/env python3
"""Time and peak memory of `promsplit check` on a rule file of 10,000 rules
(the real expressions, as plain, quoted and block scalars in turn, 100
groups), alone and with --prometheus (and of promtool check rules on the same
file when it is installed); on two large layouts whose positions once took
time quadratic in the rules: 160,000 rules as block scalars, and 20,000 rules
on one line of JSON; and the peak memory of --prometheus on a file of 100 MB.

usage: bench/check_rules.py [TOOL] [CORPUS_DIR]
"""

from __future__ import annotations

import json
import os
import shutil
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


def measure(command: list[str]) -> tuple[float, int, bytes]:
    """(time, peak memory in bytes, stdout) of one run of command."""
    with tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        p = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL)
        _, _, usage = os.wait4(p.pid, 0)
        elapsed = time.perf_counter() - start
        out.seek(0)
        return elapsed, usage.ru_maxrss * 1024, out.read()


def best_of(text: str, runs: int, *args: str, command: list[str] | None = None
            ) -> tuple[float, int, int, int]:
    """(best time, file size, failures, peak memory) of check on text."""
    with tempfile.NamedTemporaryFile("w", suffix=".yml") as f:
        f.write(text)
        f.flush()
        results = [measure([*(command or [tool, "check", *args]), f.name]) for _ in range(runs)]
        t = min(r[0] for r in results)
        rss = min(r[1] for r in results)
        return t, Path(f.name).stat().st_size, results[-1][2].count(b": error: "), rss


text = "\n".join(out) + "\n"
t, size, failures, rss = best_of(text, 5)
print(f"check: 10,000 rules ({size / 1e6:.1f} MB) in {t:.3f} s (best of 5), {rss / 2**20:.0f} MiB "
      f"at the peak, {failures} failing")
t, size, failures, rss = best_of(text, 5, "--prometheus")
print(f"check --prometheus: 10,000 rules in {t:.3f} s (best of 5), {rss / 2**20:.0f} MiB at the "
      f"peak, {failures} refused")
if shutil.which("promtool"):
    t, size, _, rss = best_of(text, 3, command=["promtool", "check", "rules"])
    print(f"promtool check rules: the same 10,000 rules in {t:.3f} s (best of 3), "
          f"{rss / 2**20:.0f} MiB at the peak, {failures:,} refused")

block = ["groups:", "- name: g", "  rules:"]
for i in range(160_000):
    block += [f"  - alert: A{i}", "    expr: |", f'      rate(x{{job="j{i}"}}[5m]) > 1', "        and up"]
t, size, _, _ = best_of("\n".join(block) + "\n", 3)
print(f"check: 160,000 rules in block layout ({size / 1e6:.1f} MB) in {t:.3f} s (best of 3)")

rules = [{"alert": f"A{i}", "expr": f'rate(x{{job="j{i}"}}[5m]) > 1 and up b'} for i in range(20_000)]
t, size, failures, _ = best_of(json.dumps({"groups": [{"name": "g", "rules": rules}]}), 3)
print(f"check: 20,000 rules on one line ({size / 1e6:.1f} MB) in {t:.3f} s (best of 3), "
      f"{failures} failing")

# 100 MB: the 10,000 rules again and again, each group and rule named anew
# (the same rule again is a warning of its own).
copies = 100_000_000 // len(text) + 1
big = ["groups:\n"]
body = text.split("\n", 1)[1]
for c in range(copies):
    big.append(body.replace("  - name: group", f"  - name: copy{c}-group")
               .replace("- alert: Rule", f"- alert: Copy{c}Rule"))
t, size, failures, rss = best_of("".join(big), 1, "--prometheus")
print(f"check --prometheus: {size / 1e6:.0f} MB ({copies * 10_000:,} rules) in {t:.1f} s, "
      f"{rss / 2**20:.0f} MiB at the peak, {failures:,} refused")

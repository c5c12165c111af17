#!/usr/bin/env python3
"""The steady measures of the library, the ones a noisy machine cannot blur.

  python3 bench/steady.py BUILD_DIR [--real-corpus FILE] [--repeats N]

For each corpus (the real-rules corpus when it is there, and the project's
own), with the corpus_loop of BUILD_DIR:
  - the instructions of one call through SplitBinaryOp and both FreeString
    calls, counted by callgrind over one pass of the corpus after one pass
    of warm-up (the count is the same from run to run);
  - the bytes of the call's arena that the parse of a query takes;
and, on the real corpus (else the project's):
  - the CPU time per query on 1 thread and on 8 threads at once, and in 8
    processes at once, which share nothing: that is what the machine itself
    does to the CPU time when 8 cores are busy, against which the threads
    are read. Medians of interleaved runs.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def run(cmd):
    p = subprocess.run(cmd, capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed:\n{p.stderr}")
    return p


def instructions_per_query(loop, corpus):
    p = run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
             "--collect-atstart=no", "--toggle-collect=RunRounds", loop, corpus, "1"])
    collected = int(re.search(r"Collected : (\d+)", p.stderr).group(1))
    queries = int(re.match(r"(\d+) queries", p.stdout).group(1))
    return collected / queries, queries


def arena_bytes(loop, corpus):
    p = run([loop, "--arena", corpus])
    return float(re.search(r"([\d.]+) arena bytes per query", p.stdout).group(1))


def cpu_per_query(loop, corpus, mode, n, rounds):
    p = run([loop, mode, str(n), corpus, str(rounds)])
    return float(re.search(r"([\d.]+) us of CPU time", p.stdout).group(1))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build")
    ap.add_argument("--real-corpus",
                    default=os.path.join(REPO, "..", "shared", "corpus", "real_rules.jsonl"))
    ap.add_argument("--repeats", type=int, default=5)
    args = ap.parse_args()

    loop = os.path.join(args.build, "bench", "corpus_loop")
    corpora = []
    if os.path.exists(args.real_corpus):
        corpora.append(("real rules", args.real_corpus))
    else:
        print(f"(no real-rules corpus at {args.real_corpus}: its rows are left out)")
    corpora.append(("project", os.path.join(HERE, "corpus", "realistic.txt")))

    print("| corpus | queries | instructions per query | arena bytes per query |")
    print("|---|---|---|---|")
    counts = []
    for name, path in corpora:
        instr, queries = instructions_per_query(loop, path)
        counts.append(queries)
        print(f"| {name} | {queries} | {instr:,.0f} | {arena_bytes(loop, path):.0f} |")

    name, path = corpora[0]
    # Some half a second a run on one thread, at about a microsecond a query.
    rounds = max(1, int(0.5e6 / counts[0]))
    runs = {"1 thread": [], "8 threads": [], "8 processes": []}
    for _ in range(args.repeats):
        runs["1 thread"].append(cpu_per_query(loop, path, "--threads", 1, rounds))
        runs["8 threads"].append(cpu_per_query(loop, path, "--threads", 8, rounds))
        runs["8 processes"].append(cpu_per_query(loop, path, "--processes", 8, rounds))
    med = {k: statistics.median(v) for k, v in runs.items()}
    print()
    print(f"CPU time per query, {name} corpus, median of {args.repeats} interleaved runs:")
    print()
    print("| run | us per query | min | max |")
    print("|---|---|---|---|")
    for k, v in runs.items():
        print(f"| {k} | {med[k]:.3f} | {min(v):.3f} | {max(v):.3f} |")
    print()
    print(f"8 threads / 1 thread: {med['8 threads'] / med['1 thread']:.3f}; "
          f"8 threads / 8 processes (the library's own share): "
          f"{med['8 threads'] / med['8 processes']:.3f}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""What asking for the facts costs against a plain split, on the real corpus.

  python3 bench/facts_cost.py BUILD_DIR [--real-corpus FILE]

With the facts_cost of BUILD_DIR: the instructions of one call through
SplitBinaryOp (and both FreeString) and through PromsplitSplitFacts (and
PromsplitFreeFacts), counted by callgrind over one pass of the corpus after
one pass of warm-up; then the CPU time of each, medians of interleaved
rounds, and their ratio.
"""

import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def run(cmd):
    p = subprocess.run(cmd, capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed:\n{p.stderr}")
    return p


def instructions(binary, mode, corpus):
    p = run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
             "--collect-atstart=no", "--toggle-collect=RunPass", binary, "--count", mode, corpus])
    collected = int(re.search(r"Collected : (\d+)", p.stderr).group(1))
    queries = int(re.match(r"(\d+) queries", p.stdout).group(1))
    return collected / queries


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build")
    ap.add_argument("--real-corpus",
                    default=os.path.join(REPO, "..", "shared", "corpus", "real_rules.jsonl"))
    args = ap.parse_args()
    corpus = args.real_corpus
    if not os.path.exists(corpus):
        corpus = os.path.join(HERE, "corpus", "realistic.txt")
        print(f"(no real-rules corpus: the project's corpus instead)")
    binary = os.path.join(args.build, "bench", "facts_cost")
    plain = instructions(binary, "plain", corpus)
    facts = instructions(binary, "facts", corpus)
    print("| call | instructions per query |")
    print("|---|---:|")
    print(f"| SplitBinaryOp | {plain:,.0f} |")
    print(f"| PromsplitSplitFacts | {facts:,.0f} |")
    print(f"\nfacts / plain, instructions: {facts / plain:.3f}\n")
    print(run([binary, corpus, "15"]).stdout, end="")


if __name__ == "__main__":
    main()

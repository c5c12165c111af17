#!/usr/bin/env python3
"""Queries per second of the Python package's split() (the typed tree) and
split_json() on the real expressions, against json.loads of the same
documents.

usage: PROMSPLIT_LIBRARY=build/libpromsplit.so bench/python_split.py [CORPUS_DIR]
"""

from __future__ import annotations

import json
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "python"))
import promsplit  # noqa: E402

corpus = Path(sys.argv[1]) if len(sys.argv) > 1 else REPO.parent / "shared" / "corpus"
queries = [json.loads(line)["q"] for line in (corpus / "real_rules.jsonl").open()]


def rate(fn, items) -> float:
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for item in items:
            try:
                fn(item)
            except promsplit.ParseError:
                pass
        best = min(best, time.perf_counter() - start)
    return len(items) / best


docs = []
for q in queries:
    try:
        docs.append(promsplit.split_json(q))
    except promsplit.ParseError:
        pass
print(f"split()       {rate(promsplit.split, queries):10,.0f} queries/s")
print(f"split_json()  {rate(promsplit.split_json, queries):10,.0f} queries/s")
print(f"json.loads    {rate(json.loads, docs):10,.0f} documents/s (decoding alone)")

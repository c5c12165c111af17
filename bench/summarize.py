#!/usr/bin/env python3
"""Turns split_bench's JSON output into the tables of bench/README.md.

    split_bench --benchmark_min_time=0.2 --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true \
        --benchmark_out=bench.json --benchmark_out_format=json
    python3 bench/summarize.py bench.json

With repetitions the medians are used; without, the single runs.
"""
import json
import re
import sys


def load(path):
    with open(path) as f:
        doc = json.load(f)
    runs = {}
    medians = {}
    for b in doc["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[name] = b
        elif "error_message" in b:
            runs.setdefault(name, b)
        else:
            runs.setdefault(name, b)
    runs.update(medians)
    return doc["context"], runs


def main():
    context, runs = load(sys.argv[1])
    out = []
    if "corpus/c_boundary" in runs:
        corpus_tables(runs, out)
    family_table(runs, out)
    print("\n".join(out))


def corpus_tables(runs, out):
    out.append("| benchmark | queries/s | MB/s of query text | allocations/query | bytes allocated/query |")
    out.append("|---|---:|---:|---:|---:|")
    for name in ("corpus/c_boundary", "corpus/parse", "corpus/write"):
        b = runs[name]
        out.append(
            f"| `{name}` | {b['items_per_second']:,.0f} | {b['bytes_per_second'] / 1e6:.1f} "
            f"| {b['allocs_per_query']:.2f} | {b['alloc_bytes_per_query']:.0f} |"
        )
    out.append("")
    out.append("| threads | queries/s (real time) | vs 1 thread |")
    out.append("|---:|---:|---:|")
    one = runs["corpus/c_boundary_mt/real_time/threads:1"]["items_per_second"]
    for t in (1, 2, 4, 8):
        b = runs[f"corpus/c_boundary_mt/real_time/threads:{t}"]
        out.append(f"| {t} | {b['items_per_second']:,.0f} | {b['items_per_second'] / one:.2f}x |")
    out.append("")


def family_table(runs, out):
    order = ["or_chain", "nested_parens", "label_filters", "string_literal"]
    families = {}
    for name, b in runs.items():
        m = re.fullmatch(r"(\w+)/(c_boundary|parse)/(\d+)", name)
        if m:
            families.setdefault((m.group(1), m.group(2)), {})[int(m.group(3))] = b
    sizes = sorted({n for per in families.values() for n in per})
    out.append("| family | path | " + " | ".join(f"N={n}" for n in sizes) + " | largest N / N=100 |")
    out.append("|---|---|" + "---:|" * (len(sizes) + 1))
    for (family, path), per in sorted(
        families.items(), key=lambda kv: (order.index(kv[0][0]) if kv[0][0] in order else 99, kv[0])
    ):
        cells = []
        for n in sizes:
            b = per.get(n)
            if b is None:
                cells.append("")
            elif "error_message" in b:
                cells.append("refused")
            else:
                cells.append(f"{b['time_per_byte'] * 1e9:.1f}")
        ok = [n for n in sorted(per) if "error_message" not in per[n]]
        ratio = per[ok[-1]]["time_per_byte"] / per[100]["time_per_byte"]
        out.append(f"| {family} | {path} | " + " | ".join(cells) + f" | {ratio:.2f} (N={ok[-1]}) |")


if __name__ == "__main__":
    main()

#!/bin/sh
# Compares two builds of the library on everything at hand: the real
# corpora (CORPUS_DIR, default ../shared/corpus beside the checkout, when it
# is there), the project's corpus, the string literals of the test tables,
# the fuzz seeds, long chains, then generated queries and their mutations.
#
#   tools/split_diff/run.sh REF_BUILD NEW_BUILD [CORPUS_DIR] [GENERATED]
#
# GENERATED (default 2000000) queries are generated and as many mutated.
# The split_diff of NEW_BUILD runs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
ref=$1 new=$2
corpus=${3:-$repo/../shared/corpus}
n=${4:-2000000}
set --
if [ -d "$corpus" ]; then
  for f in "$corpus"/*.jsonl; do set -- "$@" --jsonl "$f"; done
fi
set -- "$@" --lines "$repo/bench/corpus/realistic.txt"
for f in $(find "$repo/tests" "$repo/fuzz" -name '*.cc' -o -name '*.h' | sort); do
  set -- "$@" --cxx "$f"
done
for f in "$repo"/fuzz/corpus/*; do set -- "$@" --raw "$f"; done
exec "$new/tools/split_diff/split_diff" "$@" --chains --generate "$n" --mutate "$n" "$ref" "$new"

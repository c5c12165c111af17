"""python -m promsplit: the promsplit tool that the package carries, with
its arguments (a query, -f FILE, --jsonl, -0, check FILE..., --tree, ...;
``python -m promsplit --help`` lists them)."""

from __future__ import annotations

import os
import sys

from ._rules import find_tool


def tool() -> str:
    """The tool (see promsplit._rules.tool_candidates for where it is looked
    for)."""
    found = find_tool()
    if found is None:
        sys.exit("promsplit: the promsplit tool is not installed with this package, nor on PATH")
    return found


def main() -> None:
    path = tool()
    os.execv(path, [path, *sys.argv[1:]])


if __name__ == "__main__":
    main()

"""python -m promsplit: the promsplit tool that the package carries, with
its arguments (a query, -f FILE, --jsonl, -0, check FILE..., --tree, ...;
``python -m promsplit --help`` lists them)."""

from __future__ import annotations

import os
import shutil
import sys
from pathlib import Path


def tool() -> str:
    """The tool: the package's own copy (an installed wheel), the build of
    the checkout this package lives in, or a promsplit on PATH."""
    here = Path(__file__).resolve().parent
    for candidate in (here / "_bin" / "promsplit", here.parent.parent / "build" / "promsplit"):
        if os.access(candidate, os.X_OK):
            return str(candidate)
    found = shutil.which("promsplit")
    if found is None:
        sys.exit("promsplit: the promsplit tool is not installed with this package, nor on PATH")
    return found


def main() -> None:
    path = tool()
    os.execv(path, [path, *sys.argv[1:]])


if __name__ == "__main__":
    main()

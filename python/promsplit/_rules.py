"""check_rules: rule files checked by the promsplit tool the package carries,
its findings as records (the tool's ``check --format json``), so that a script
need not read diagnostics."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
from pathlib import Path
from typing import Iterable, NamedTuple, Optional, Union

from ._native import LibraryNotFoundError

PathArg = Union[str, "os.PathLike[str]"]


class Finding(NamedTuple):
    """One thing found in a rule file.

    ``severity`` is "error" (Prometheus would refuse the file, the
    expression does not split, or the file cannot be read) or "warning" (an
    empty file, a rule given twice). ``line`` and ``column`` count from 1
    (columns in characters) and are None for what belongs to the file as a
    whole. ``group``, ``kind`` ("alert" or "record") and ``name`` tell the
    rule it belongs to, or are None.
    """

    file: str
    line: Optional[int]
    column: Optional[int]
    message: str
    hint: Optional[str]
    severity: str
    group: Optional[str] = None
    kind: Optional[str] = None
    name: Optional[str] = None


def tool_candidates() -> list[str]:
    """Where the tool is looked for: $PROMSPLIT_CLI, the package's own copy
    (an installed wheel), the build of the checkout the package lives in, and
    promsplit on PATH."""
    here = Path(__file__).resolve().parent
    places = [os.environ.get("PROMSPLIT_CLI", "")]
    places += [str(here / "_bin" / "promsplit"), str(here.parent.parent / "build" / "promsplit")]
    places.append(shutil.which("promsplit") or "")
    return [p for p in places if p]


def find_tool() -> Optional[str]:
    for candidate in tool_candidates():
        if os.access(candidate, os.X_OK) and not os.path.isdir(candidate):
            return candidate
    return None


def _finding(obj: dict, key: str) -> Finding:
    body = obj[key]
    return Finding(
        file=obj["file"],
        line=body.get("line"),
        column=body.get("column"),
        message=body["message"],
        hint=body.get("hint"),
        severity="warning" if key == "warning" else "error",
        group=obj.get("group"),
        kind=obj.get("kind"),
        name=obj.get("name"),
    )


def check_rules(paths: Union[PathArg, Iterable[PathArg]], prometheus: bool = False,
                *, timeout: Optional[float] = None) -> list[Finding]:
    """Checks rule files as ``promsplit check`` does and returns its findings
    in the order the tool reports them: per file its structure, then each
    rule's expression.

    ``paths`` is one path or several: files of any name, or directories
    (every ``*.yml`` and ``*.yaml`` below them). With ``prometheus``, also
    what Prometheus 2.42 would refuse in the expressions. An empty list means
    the files are clean. A file that cannot be read, or is not valid YAML, is
    an error finding like any other. Raises LibraryNotFoundError (an OSError)
    when the tool is not found, and ValueError for arguments the tool refuses.
    """
    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    args = [os.fspath(p) for p in paths]
    tool = find_tool()
    if tool is None:
        raise LibraryNotFoundError("the promsplit tool is not found", tuple(tool_candidates()))
    command = [tool, "check", "--format", "json", *(["--prometheus"] if prometheus else []), "--"]
    run = subprocess.run([*command, *args], capture_output=True, timeout=timeout, check=False)
    if run.returncode not in (0, 1, 2) or (run.returncode == 2 and not run.stdout):
        raise ValueError(run.stderr.decode("utf-8", "replace").strip())
    findings = []
    for line in run.stdout.decode("utf-8").splitlines():
        obj = json.loads(line)
        for key in ("error", "warning"):
            if key in obj:
                findings.append(_finding(obj, key))
    return findings

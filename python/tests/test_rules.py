"""promsplit.check_rules: the findings of rule files as records."""

from __future__ import annotations

from pathlib import Path

import pytest

import promsplit
from promsplit import Finding

RULES = """\
groups:
  - name: api
    rules:
      - alert: High
        expr: |
          rate(errors)
            > 1
        annotation: {summary: x}
      - record: r
        expr: up b
"""


def test_findings_with_their_places(tmp_path: Path) -> None:
    (tmp_path / "rules").mkdir()
    path = tmp_path / "rules" / "a.yml"
    path.write_text(RULES)
    unknown = Finding(str(path), 8, 9, 'unknown key "annotation" in a rule',
                      "did you mean `annotations`?", "error", "api", "alert", "High")
    split = Finding(str(path), 10, 18, 'unparsed data left: "b"', None, "error", "api", "record", "r")
    assert promsplit.check_rules(path) == [unknown, split]
    rate = Finding(str(path), 6, 16, "`rate` wants a range vector: write `rate(errors[5m])`", None,
                   "error", "api", "alert", "High")
    assert promsplit.check_rules([str(tmp_path / "rules")], prometheus=True) == [
        unknown, rate, split]


def test_clean_empty_and_unreadable_files(tmp_path: Path) -> None:
    good = tmp_path / "good.yaml"
    good.write_text("groups:\n  - name: g\n    rules: [{record: r, expr: 'rate(x[5m])'}]\n")
    assert promsplit.check_rules(good, prometheus=True) == []
    empty = tmp_path / "empty.yml"
    empty.write_text("")
    (finding,) = promsplit.check_rules(empty)
    assert (finding.severity, finding.line, finding.message) == (
        "warning", None, "the file holds no rules: it is empty")
    (finding,) = promsplit.check_rules(tmp_path / "missing.yml")
    assert finding.severity == "error" and finding.message.startswith("cannot read the file")


def test_a_missing_tool_is_named(monkeypatch: pytest.MonkeyPatch, tmp_path: Path) -> None:
    monkeypatch.setattr(promsplit._rules, "find_tool", lambda: None)
    with pytest.raises(promsplit.LibraryNotFoundError):
        promsplit.check_rules(tmp_path)

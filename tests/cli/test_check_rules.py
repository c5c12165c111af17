"""promsplit check: rule files checked as the server loads them, --prometheus,
the inputs it takes, its output formats, and the verdicts of promtool."""

from __future__ import annotations

import json
import shutil
import subprocess
from pathlib import Path

import pytest

from test_cli import CLI, run


def check(tmp_path: Path, text: str, *args: str, name: str = "r.yml") -> tuple[int, str, str]:
    (tmp_path / name).write_text(text, encoding="utf-8")
    r = run("check", *args, name, cwd=tmp_path, timeout=60)
    return r.returncode, r.stdout.decode(), r.stderr.decode()


def rule_file(rule: str, group: str = "") -> str:
    """A file of one group holding one rule; rule is the rule's mapping,
    indented as the first key of a list item."""
    return "groups:\n  - name: g\n" + group + "    rules:\n      - " + rule


# Each fixture, with the place and words of the first finding.
STRUCTURE = [
    ("alert: A\n        expr: up\n        annotation:\n          s: x\n", "6:9",
     'unknown key "annotation" in a rule', "did you mean `annotations`?"),
    ("alert: A\n        expr: up\n        labels:\n          ins-tance: x\n", "7:11",
     'invalid label name "ins-tance"', "letters, digits and `_`"),
    ("alert: A\n        expr: up\n        labels: {__name__: x}\n", "6:18",
     'the label "__name__" is the metric name', None),
    ("alert: A\n        expr: up\n        annotations: {ins-tance: x}\n", "6:23",
     'invalid annotation name "ins-tance"', None),
    ('record: strawberry{flavor="sweet"}\n        expr: up\n', "4:17",
     "invalid recording rule name", "a metric name"),
    ("record: r\n        expr: up\n        for: 5m\n", "6:14",
     '"for" belongs to alerting rules', None),
    ("record: r\n        expr: up\n        keep_firing_for: 5m\n", "6:26",
     '"keep_firing_for" belongs to alerting rules', None),
    ("record: r\n        expr: up\n        annotations: {a: b}\n", "6:22",
     '"annotations" belongs to alerting rules', None),
    ("alert: A\n        expr: up\n        for: 5mm\n", "6:14",
     '"for" is not a duration: "5mm"', "largest first"),
    ("alert: A\n        record: r\n        expr: up\n", "4:9",
     'a rule has both "alert" and "record"', None),
    ("expr: up\n", "4:9", 'a rule has neither "alert" nor "record"', None),
    ("alert: A\n        expr: ''\n", "5:15", 'the "expr" of alert A is empty', None),
    ("alert: A\n        expr: up\n        labels: [a]\n", "6:17",
     '"labels" is not a mapping of names to values', None),
]


@pytest.mark.parametrize("rule, place, message, hint", STRUCTURE)
def test_structure_findings(tmp_path: Path, rule: str, place: str, message: str,
                            hint: str | None) -> None:
    code, out, _ = check(tmp_path, rule_file(rule))
    assert code == 1
    first = out.splitlines()[0]
    assert first.startswith(f"r.yml:{place}: error: {message}"), out
    if hint is not None:
        (note,) = [line for line in out.splitlines() if line.startswith("r.yml: note: ")]
        assert hint in note


@pytest.mark.parametrize("group, place, message", [
    ("    interval: 1m30\n", "3:15", '"interval" is not a duration'),
    ("    limit: ten\n", "3:12", '"limit" is not a whole number: "ten"'),
    ("    intervals: 1m\n", "3:5", 'unknown key "intervals" in a group'),
])
def test_group_findings(tmp_path: Path, group: str, place: str, message: str) -> None:
    code, out, _ = check(tmp_path, rule_file("alert: A\n        expr: up\n", group))
    assert code == 1
    assert out.startswith(f"r.yml:{place}: error: {message}"), out


def test_group_names_unique_and_rules_given_twice(tmp_path: Path) -> None:
    text = """\
groups:
  - name: g
    rules:
      - {record: r, expr: up, labels: {a: b}}
      - {record: r, expr: up, labels: {a: c}}
      - {record: r, expr: up, labels: {a: b}}
  - name: g
    interval: 0
    limit: 10
    rules: []
"""
    code, out, err = check(tmp_path, text)
    assert code == 1
    headers = [line for line in out.splitlines() if not line.startswith((" ", "r.yml: note"))]
    assert headers == [
        "r.yml:6:9: warning: the same rule is given again, with the same labels and expression"
        " (first at line 4) (group g, record r)",
        'r.yml:7:11: error: the group name "g" is given twice (first at line 2) (group g)',
    ]
    assert err == "promsplit check: 1 file, 2 groups, 3 rules: 1 error, 1 warning\n"


def test_prometheus_mode_refuses_what_the_dialect_accepts(tmp_path: Path) -> None:
    text = rule_file("alert: A\n        expr: |\n          sum(rate(x[5m]))\n"
                     "            / rate(hi)\n")
    code, out, _ = check(tmp_path, text)
    assert (code, out) == (0, "")
    code, out, _ = check(tmp_path, text, "--prometheus")
    assert code == 1
    assert out.splitlines()[:3] == [
        "r.yml:7:20: error: `rate` wants a range vector: write `rate(hi[5m])` (group g, alert A)",
        "    7 |             / rate(hi)",
        "      |                    ^",
    ]
    code, out, _ = check(tmp_path, rule_file("record: r\n        expr: x > bool 1 and up\n"),
                         "--prometheus")
    assert (code, out) == (0, "")


def test_directories_documents_and_prometheus_rules(tmp_path: Path) -> None:
    nested = tmp_path / "a" / "b"
    nested.mkdir(parents=True)
    (tmp_path / "a" / "ok.yaml").write_text(rule_file("record: r\n        expr: up\n"))
    (nested / "bad.yml").write_text(rule_file("alert: A\n        expr: up b\n"))
    (nested / "notes.txt").write_text("not a rule file")
    (tmp_path / "rules.conf").write_text("""\
groups:
  - name: first
    rules: [{record: r, expr: up}]
---
apiVersion: monitoring.coreos.com/v1
kind: PrometheusRule
metadata: {name: x, labels: {any: thing}}
spec:
  groups:
    - name: k8s
      rules:
        - alert: Down
          expr: up == 0
          fro: 5m
""")
    r = run("check", "a", "rules.conf", cwd=tmp_path, timeout=60)
    assert r.returncode == 1
    headers = [line for line in r.stdout.decode().splitlines() if ": error: " in line]
    assert headers == [
        'a/b/bad.yml:5:18: error: unparsed data left: "b" (group g, alert A)',
        'rules.conf:14:11: error: unknown key "fro" in a rule (group k8s, alert Down)',
    ]
    assert r.stderr.decode() == "promsplit check: 3 files, 4 groups, 4 rules: 2 errors, 0 warnings\n"
    r = run("check", "-", stdin=b"groups:\n  - name: g\n    rules:\n      - {alert: A, expr: '1 +'}\n")
    assert r.returncode == 1 and r.stdout.decode().startswith("<stdin>:4:30: error: ")


def test_empty_files_warn_and_unreadable_ones_exit_2(tmp_path: Path) -> None:
    code, out, err = check(tmp_path, "# nothing yet\n")
    assert (code, out) == (0, "r.yml: warning: the file holds no rules: it is empty\n")
    assert err.endswith(": 0 errors, 1 warning\n")
    # A mapping without groups loads as no rules too; its unknown keys do not.
    code, out, _ = check(tmp_path, "{}\n")
    assert (code, out.splitlines()[0]) == (
        0, 'r.yml:1:1: warning: the file holds no rules: it has no "groups"')
    code, out, _ = check(tmp_path, "grups: []\n")
    assert code == 1 and 'error: unknown key "grups" in the file' in out
    r = run("check", str(tmp_path / "r.yml"), str(tmp_path / "missing.yml"))
    assert r.returncode == 2
    assert r.stdout.decode().endswith(
        "missing.yml: error: cannot read the file: No such file or directory\n")


def test_formats_for_ci(tmp_path: Path) -> None:
    text = rule_file("alert: A\n        expr: up b\n        annotation: {s: '100%'}\n")
    (tmp_path / "a,b:c.yml").write_text(text)
    r = run("check", "--format", "github", "a,b:c.yml", cwd=tmp_path)
    assert r.returncode == 1
    assert r.stdout.decode().splitlines() == [
        '::error file=a%2Cb%3Ac.yml,line=6,col=9::unknown key "annotation" in a rule'
        " (group g, alert A)%0Adid you mean `annotations`?",
        '::error file=a%2Cb%3Ac.yml,line=5,col=18::unparsed data left: "b" (group g, alert A)',
    ]
    for args in (["--format=json"], ["--json"]):
        r = run("check", *args, "a,b:c.yml", cwd=tmp_path)
        objs = [json.loads(line) for line in r.stdout.decode().splitlines()]
        assert objs[0] == {"file": "a,b:c.yml", "group": "g", "kind": "alert", "name": "A",
                           "error": {"message": 'unknown key "annotation" in a rule',
                                     "line": 6, "column": 9,
                                     "hint": "did you mean `annotations`?"}}
        assert objs[1]["error"]["message"] == 'unparsed data left: "b"'
    for bad in (["--format", "xml", "x"], ["--tree", "--json", "x"]):
        assert run("check", *bad).returncode == 2


def test_tree_shows_each_rules_place_above_its_tree(tmp_path: Path) -> None:
    text = rule_file("alert: A\n        expr: x > 1 or up\n      - record: r\n        expr: a b\n")
    code, out, _ = check(tmp_path, text, "--tree")
    assert code == 1
    assert out.splitlines() == [
        "r.yml:4: group g, alert A",
        "or",
        "├─ >",
        "│  ├─ x",
        "│  └─ 1",
        "└─ up",
        "",
        "r.yml:6: group g, record r",
        'r.yml:7:17: error: unparsed data left: "b" (group g, record r)',
        "    7 |         expr: a b",
        "      |                 ^",
    ]


# Expressions and rule files on which promtool and check --prometheus must
# agree: each becomes a small rule file of its own.
AGREEMENT_EXPRS = [
    "rate(x)", "rate(x[5m])", "x[1h30m]", "x offset -5m", "x offset 5m @ 100", "0x1F + 017",
    "0o17", "0b101", "x[300]", "x + 5m", "1 > 2", "1 > bool 2", "1 and 2", "x if y",
    "x default 1", "x atan2 y", "sum(x) limit 5", "rate(x[5m]) keep_metric_names", "median(x)",
    'topk("a", x)', "topk(3, x)", "count_values(1, x)", 'count_values("v", x)',
    "quantile(0.5, x)", "x[5i]", "x[1w]", '{job=""}', '{__name__="a"}', "rate(sum(x)[5m])",
    "sum(x)[5m:1m]", "time() offset 5m", "rate(x[5m]) offset 5m", "x @ (1+2)", "x @ start()",
    '"a" + "b"', "x # c", '- "a"', "1 + on(a) 2", "abs()", "round(x, 1)", "round(x, 1, 2)",
    'label_join(x, "a", ",", "b", "c")', "vector(x)", "scalar(1)", "days_in_month()",
    "mad_over_time(x[5m])", "sort_by_label(x, \"a\")", r"foo\-bar", 'x{__name__="y"}', "1h",
    "x[1.5h]", "x[0s]", "sum(x, y)", "topk(x)", "RATE(x[5m])", "(x, y)", '{a=~"b|"}',
    "-x[5m]", "x[5m] + 1", "sum(x[5m])", 'label_replace(x, "a", "b", "c", 1)',
    "x > on(a) group_left(a) y", "x > on(a) group_left(b) y", "median_over_time(x[5m])",
    "ru(a, b) > 1", "with (c = up) c > 1", 'alias(x, "y")', "x.y", "histogram_quantile(0.9, x)",
    "holt_winters(x[5m], 0.5, 0.5)", "absent_over_time(x[5m])", "sum by (le) (x) > bool 0",
]
AGREEMENT_FILES = [
    rule_file("alert: A\n        expr: up\n        annotation: {s: x}\n"),
    rule_file("alert: A\n        expr: up\n        for: 5mm\n"),
    rule_file("alert: A\n        expr: up\n        for: 1h30m\n        keep_firing_for: 0\n"),
    rule_file("record: r\n        expr: up\n        for: 0s\n"),
    rule_file("record: r\n        expr: up\n        for: 1m\n"),
    rule_file("record: a-b\n        expr: up\n"),
    rule_file("alert: A\n        expr: up\n        labels: {__name__: x}\n"),
    rule_file("alert: A\n        expr: up\n", "    interval: 1m\n    limit: 3\n"),
    rule_file("alert: A\n        expr: up\n", "    limit: x\n"),
    rule_file("alert: A\n        expr: up\n", "    interval: 90\n"),
    "groups:\n  - name: g\n    rules: []\n  - name: g\n    rules: []\n",
    "groups:\n  - name: ''\n    rules: []\n",
    "rule_files: [x]\ngroups: []\n",
]


@pytest.mark.skipif(shutil.which("promtool") is None,
                    reason="promtool (Debian's prometheus package) is not installed")
def test_promtool_gives_the_same_verdict(tmp_path: Path) -> None:
    files = [rule_file(f"record: r\n        expr: {json.dumps(e)}\n") for e in AGREEMENT_EXPRS]
    files += AGREEMENT_FILES
    differ = []
    for i, text in enumerate(files):
        path = tmp_path / f"case{i}.yml"
        path.write_text(text)
        theirs = subprocess.run(["promtool", "check", "rules", str(path)], capture_output=True,
                                timeout=60).returncode
        ours = subprocess.run([CLI, "check", "--prometheus", str(path)], capture_output=True,
                              timeout=60).returncode
        if theirs != ours:
            differ.append((text, theirs, ours))
    assert differ == []

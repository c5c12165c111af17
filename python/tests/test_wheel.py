"""The wheel: built from the sources with CMake and Debian's setuptools and
wheel alone (no index), installed into a fresh venv, used from elsewhere."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]


# Alone it builds the library from scratch, which takes minutes on a small
# machine; in the test suite it reuses the suite's build.
@pytest.mark.timeout(1800)
def test_wheel_carries_the_library_and_the_tool(tmp_path: Path) -> None:
    if not (REPO / "CMakeLists.txt").exists():
        pytest.skip("not in the source tree")
    # A copy of what the build reads, so the checkout gets no build output.
    src = tmp_path / "src"
    src.mkdir()
    for name in ("CMakeLists.txt", "src", "include", "cli", "cmake", "python"):
        if (REPO / name).is_dir():
            ignore = shutil.ignore_patterns("build", "*.egg-info", "__pycache__")
            shutil.copytree(REPO / name, src / name, ignore=ignore)
        else:
            shutil.copy2(REPO / name, src / name)
    env = {k: v for k, v in os.environ.items() if not k.startswith("PROMSPLIT_")}
    env["PIP_NO_INDEX"] = "1"
    dist = tmp_path / "dist"
    # The test suite's own build stands in for the wheel's (the same CMake
    # targets, already built); alone, the wheel configures and builds its own.
    build_env = dict(env)
    if os.environ.get("PROMSPLIT_WHEEL_CMAKE_BUILD"):
        build_env["PROMSPLIT_CMAKE_BUILD"] = os.environ["PROMSPLIT_WHEEL_CMAKE_BUILD"]
    subprocess.run(
        [sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "-w", str(dist),
         str(src / "python")],
        env=build_env, check=True, capture_output=True, timeout=900,
    )
    (wheel,) = dist.glob("promsplit-*.whl")
    names = zipfile.ZipFile(wheel).namelist()
    assert any(n.endswith("promsplit/libpromsplit.so") for n in names)
    assert any(n.endswith("promsplit/libpromsplit_facts.so") for n in names)
    assert any(n.endswith("promsplit/_bin/promsplit") for n in names)

    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True, timeout=300)
    python = venv / "bin" / "python"
    subprocess.run([python, "-m", "pip", "install", "-q", str(wheel)], env=env, check=True, timeout=300)
    shutil.rmtree(src)  # no checkout left to fall back on
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    code = (
        "import promsplit, sys\n"
        "t = promsplit.split('rate(x[5m]) > 1 and up')\n"
        "assert (t.op, t.left.op, t.right.code) == ('and', '>', 'up'), t\n"
        "assert promsplit._native.library().path.startswith(sys.prefix)\n"
        "assert promsplit._native.facts_library().path.startswith(sys.prefix)\n"
        "assert (t.left.kind, t.left.span) == ('comparison', (0, 15)), t.left.span\n"
        "try:\n"
        "    promsplit.split('a b')\n"
        "except promsplit.ParseError as e:\n"
        "    print(e.offset, e.column)\n"
    )
    r = subprocess.run([python, "-c", code], cwd=elsewhere, env=env, capture_output=True, timeout=60)
    assert (r.returncode, r.stdout) == (0, b"2 3\n"), r.stderr
    r = subprocess.run([python, "-m", "promsplit", "--tree", "a or b"], cwd=elsewhere, env=env,
                       capture_output=True, timeout=60)
    assert (r.returncode, r.stdout.decode()) == (0, "or\n├─ a\n└─ b\n")
    r = subprocess.run([python, "-m", "promsplit", "--jsonl"], input=b'{"q": "a b", "id": 1}\n',
                       cwd=elsewhere, env=env, capture_output=True, timeout=60)
    assert r.returncode == 1 and b'"input": {"id": 1}' in r.stdout
    # check_rules runs the wheel's own tool.
    (elsewhere / "r.yml").write_text("groups:\n  - name: g\n    rules: [{record: r, expr: 'rate(x)'}]\n")
    code = ("import promsplit\n"
            "(f,) = promsplit.check_rules('r.yml', prometheus=True)\n"
            "assert promsplit._rules.find_tool().startswith(sys.prefix)\n"
            "print(f.line, f.column)\n")
    r = subprocess.run([python, "-c", "import sys\n" + code], cwd=elsewhere, env=env,
                       capture_output=True, timeout=60)
    assert (r.returncode, r.stdout) == (0, b"3 37\n"), r.stderr

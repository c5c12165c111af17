"""The wheel carries the libraries and the tool, built by CMake from the
checkout this directory belongs to, so that an installed package needs
neither a checkout nor an environment variable. The metadata is in
pyproject.toml; this file only adds the native build, with setuptools alone
from 70.1 on, and with setuptools and wheel before (Debian 12's
python3-setuptools and python3-wheel): build it with
``pip install --no-build-isolation ./python`` (or ``pip wheel``), as build
isolation would fetch them from an index.
"""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

ROOT = Path(__file__).resolve().parent.parent


class build_with_native(build_py):
    """Builds libpromsplit.so, libpromsplit_facts.so and the promsplit tool and
    puts them in the package."""

    def run(self) -> None:
        super().run()
        if not (ROOT / "CMakeLists.txt").is_file():
            raise SystemExit(f"promsplit: no CMakeLists.txt in {ROOT}: build the wheel from a checkout")
        jobs = str(os.cpu_count() or 2)
        # A Release build of this checkout that exists already (the test
        # suite's own, say) may stand in for a build of the wheel's own.
        reuse = os.environ.get("PROMSPLIT_CMAKE_BUILD")
        if reuse:
            build = Path(reuse).resolve()
        else:
            build = Path(self.get_finalized_command("build").build_temp).resolve() / "cmake"
            subprocess.run(
                ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                 "-DPROMSPLIT_BUILD_TESTS=OFF", "-DPROMSPLIT_BUILD_BENCH=OFF"],
                check=True,
            )
        subprocess.run(
            ["cmake", "--build", str(build), "-j", jobs, "--target", "promsplit", "promsplit_facts",
             "promsplit_cli"],
            check=True,
        )
        package = Path(self.build_lib) / "promsplit"
        # The real file under the plain name: the package loads it by path.
        for name in ("libpromsplit.so", "libpromsplit_facts.so"):
            shutil.copyfile(os.path.realpath(build / name), package / name)
        (package / "_bin").mkdir(exist_ok=True)
        shutil.copy2(build / "promsplit", package / "_bin" / "promsplit")


def wheel_command() -> type | None:
    """bdist_wheel: setuptools has its own from 70.1 on; older ones (Debian
    12 has 66) take it from the wheel package."""
    try:
        from setuptools.command.bdist_wheel import bdist_wheel
    except ImportError:
        try:
            from wheel.bdist_wheel import bdist_wheel
        except ImportError:
            return None
    return bdist_wheel


commands: dict[str, type] = {"build_py": build_with_native}
bdist_wheel = wheel_command()
if bdist_wheel is not None:

    class bdist_native_wheel(bdist_wheel):  # type: ignore[misc]
        """A platform wheel (it holds native code) for any Python 3: the
        library is loaded with ctypes, not as an extension module."""

        def finalize_options(self) -> None:
            super().finalize_options()
            self.root_is_pure = False

        def get_tag(self) -> tuple[str, str, str]:
            return "py3", "none", super().get_tag()[2]

    commands["bdist_wheel"] = bdist_native_wheel

setup(cmdclass=commands)

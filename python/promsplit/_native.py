"""The C boundary: finding libpromsplit.so, its two functions, one call.

The library exports

    SplitBinaryOpResult SplitBinaryOp(char* query);   /* {char* r0; char* r1;} */
    void FreeString(char* str);

SplitBinaryOp returns the document (r0) or the error message (r1); both are
malloc blocks owned by the caller, released with FreeString, also when empty.
The pointers are declared c_void_p, not c_char_p: ctypes would turn a c_char_p
result into bytes and drop the pointer, which could then never be freed.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import sysconfig
import threading
from pathlib import Path
from typing import Any, Final

ENV_VAR: Final = "PROMSPLIT_LIBRARY"
_NAMES: Final = ("libpromsplit.so", "libpromsplit.so.0")


class LibraryNotFoundError(OSError):
    """libpromsplit.so was not found, or could not be loaded.

    ``searched`` lists the places tried, in order.
    """

    def __init__(self, message: str, searched: tuple[str, ...] = ()) -> None:
        super().__init__(message)
        self.searched = searched


class _Result(ctypes.Structure):
    """SplitBinaryOpResult, returned by value, owning its two blocks.

    The blocks are released by ``release`` or, if an exception (a
    KeyboardInterrupt, a signal handler's timeout) drops the result before
    that, by the finalizer: from the moment ctypes builds this object no path
    leaks them. Each library's subclass sets ``_free``.
    """

    _fields_ = [("r0", ctypes.c_void_p), ("r1", ctypes.c_void_p)]
    _free: Any = None

    def release(self) -> None:
        # The fields are cleared before the frees, so that an exception
        # raised between the two calls can never lead to a second free.
        p0, p1 = self.r0, self.r1
        self.r0 = self.r1 = None
        try:
            if p0:
                self._free(p0)
        finally:
            if p1:
                self._free(p1)

    def __del__(self) -> None:
        if self.r0 is not None or self.r1 is not None:
            self.release()


class _Texts(ctypes.Structure):
    """The same two pointers read as C strings: one view gives both texts."""

    _fields_ = [("r0", ctypes.c_char_p), ("r1", ctypes.c_char_p)]


_view: Final = _Texts.from_buffer


def _standard_dirs() -> list[Path]:
    dirs = [Path(sys.prefix) / "lib"]
    multiarch = sysconfig.get_config_var("MULTIARCH")
    for base in ("/usr/local/lib", "/usr/local/lib64", "/usr/lib", "/usr/lib64"):
        dirs.append(Path(base))
        if multiarch:
            dirs.append(Path(base) / multiarch)
    return list(dict.fromkeys(dirs))


def candidates() -> list[str]:
    """The places searched for the library, in order of preference.

    An explicit ``$PROMSPLIT_LIBRARY`` is the only candidate when set. Else:
    the package's own directory (an installed wheel carries the library
    there), the build tree of the checkout this package lives in, the
    dynamic loader's knowledge (ctypes.util.find_library), then the usual
    library directories.
    """
    explicit = os.environ.get(ENV_VAR)
    if explicit:
        return [explicit]
    here = Path(__file__).resolve().parent
    found: list[str] = [str(here / name) for name in _NAMES]
    found.append(str(here.parent.parent / "build" / _NAMES[0]))
    by_loader = ctypes.util.find_library("promsplit")
    if by_loader:
        found.append(by_loader)  # a bare soname: dlopen searches for it
    found += [str(d / name) for d in _standard_dirs() for name in _NAMES]
    return found


def _exists(candidate: str) -> bool:
    # A bare soname from find_library is left to dlopen's own search.
    return "/" not in candidate or os.path.isfile(candidate)


class Library:
    """The loaded library with its C signatures declared."""

    def __init__(self, path: str) -> None:
        self.path = path
        lib = ctypes.CDLL(path)
        self._free = lib.FreeString
        self._free.argtypes = [ctypes.c_void_p]
        self._free.restype = None
        result = type("SplitBinaryOpResult", (_Result,), {"_free": self._free})
        self._split = lib.SplitBinaryOp
        self._split.argtypes = [ctypes.c_char_p]
        self._split.restype = result

    def split(self, query: bytes) -> tuple[bytes, bytes]:
        """Calls SplitBinaryOp: (document, message), exactly one non-empty.

        Both returned blocks are freed whatever happens, interrupts
        included (see _Result). ctypes releases the GIL for the call, so
        threads run it in parallel.
        """
        result = self._split(query)
        try:
            texts = _view(result)
            doc, message = texts.r0 or b"", texts.r1 or b""
        finally:
            result.release()
        return doc, message


def load() -> Library:
    """Loads the first candidate that exists; LibraryNotFoundError if none."""
    searched = candidates()
    for candidate in searched:
        if not _exists(candidate):
            continue
        try:
            return Library(candidate)
        except OSError as e:
            raise LibraryNotFoundError(f"cannot load {candidate}: {e}", tuple(searched)) from e
    lines = "\n".join(f"  {c}" for c in searched)
    raise LibraryNotFoundError(
        f"libpromsplit.so not found (set {ENV_VAR} to its path); searched:\n{lines}",
        tuple(searched),
    )


_lock = threading.Lock()
_library: Library | None = None


def library() -> Library:
    """The process's library, loaded on first use (once, under a lock)."""
    global _library
    lib = _library
    if lib is None:
        with _lock:
            if _library is None:
                _library = load()
            lib = _library
    return lib

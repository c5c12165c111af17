"""The C boundaries: finding libpromsplit.so and libpromsplit_facts.so, their
functions, one call of each.

The library exports

    SplitBinaryOpResult SplitBinaryOp(char* query);   /* {char* r0; char* r1;} */
    void FreeString(char* str);

SplitBinaryOp returns the document (r0) or the error message (r1); both are
malloc blocks owned by the caller, released with FreeString, also when empty.
The pointers are declared c_void_p, not c_char_p: ctypes would turn a c_char_p
result into bytes and drop the pointer, which could then never be freed.

The facts library (promsplit_facts.h) exports

    PromsplitFacts PromsplitSplitFacts(const char* query);
    void PromsplitFreeFacts(PromsplitFacts* facts);

whose result holds the same document or message, the facts' JSON, a hint and
the error's byte offsets; its four texts are released by one
PromsplitFreeFacts.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import sysconfig
import threading
from pathlib import Path
from typing import Any, Final, NamedTuple

ENV_VAR: Final = "PROMSPLIT_LIBRARY"
FACTS_ENV_VAR: Final = "PROMSPLIT_FACTS_LIBRARY"
_NAMES: Final = ("libpromsplit.so", "libpromsplit.so.0")
_FACTS_NAMES: Final = ("libpromsplit_facts.so", "libpromsplit_facts.so.0")
FACTS_VERSION: Final = 1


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
    return _search(_NAMES, "promsplit")


def _search(names: tuple[str, ...], soname: str) -> list[str]:
    here = Path(__file__).resolve().parent
    found: list[str] = [str(here / name) for name in names]
    found.append(str(here.parent.parent / "build" / names[0]))
    by_loader = ctypes.util.find_library(soname)
    if by_loader:
        found.append(by_loader)  # a bare soname: dlopen searches for it
    found += [str(d / name) for d in _standard_dirs() for name in names]
    return found


def facts_candidates() -> list[str]:
    """The places searched for the facts library, in order of preference.

    An explicit ``$PROMSPLIT_FACTS_LIBRARY`` is the only candidate when set.
    Else the directory of an explicit ``$PROMSPLIT_LIBRARY`` (the two are
    built and installed side by side), then the places searched for
    libpromsplit.so.
    """
    explicit = os.environ.get(FACTS_ENV_VAR)
    if explicit:
        return [explicit]
    found: list[str] = []
    main = os.environ.get(ENV_VAR)
    if main:
        found += [str(Path(main).parent / name) for name in _FACTS_NAMES]
    return found + _search(_FACTS_NAMES, "promsplit_facts")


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


class _FactsResult(ctypes.Structure):
    """PromsplitFacts, returned by value, owning its one block.

    As _Result: released by ``release`` or, should an exception drop it
    first, by the finalizer.
    """

    _fields_ = [
        ("document", ctypes.c_void_p),
        ("facts", ctypes.c_void_p),
        ("message", ctypes.c_void_p),
        ("hint", ctypes.c_void_p),
        ("stop", ctypes.c_int64),
        ("error_begin", ctypes.c_int64),
        ("error_end", ctypes.c_int64),
    ]
    _free: Any = None

    def release(self) -> None:
        if self.document is not None:
            self._free(ctypes.addressof(self))  # sets every pointer to NULL

    def __del__(self) -> None:
        self.release()


class _FactsTexts(ctypes.Structure):
    _fields_ = [
        ("document", ctypes.c_char_p),
        ("facts", ctypes.c_char_p),
        ("message", ctypes.c_char_p),
        ("hint", ctypes.c_char_p),
    ]


class Facts(NamedTuple):
    """One call of the facts library, copied out: exactly one of document
    and message is non-empty; stop, begin and end are byte offsets, -1 for
    none (see promsplit_facts.h)."""

    document: bytes
    facts: bytes
    message: bytes
    hint: bytes
    stop: int
    begin: int
    end: int


class FactsLibrary:
    """The loaded facts library with its C signatures declared."""

    def __init__(self, path: str) -> None:
        self.path = path
        lib = ctypes.CDLL(path)
        version = lib.PromsplitFactsVersion
        version.argtypes, version.restype = [], ctypes.c_int
        if version() != FACTS_VERSION:
            raise OSError(f"{path} implements facts version {version()}, not {FACTS_VERSION}")
        free = lib.PromsplitFreeFacts
        free.argtypes, free.restype = [ctypes.c_void_p], None
        result = type("PromsplitFacts", (_FactsResult,), {"_free": free})
        self._split = lib.PromsplitSplitFacts
        self._split.argtypes = [ctypes.c_char_p]
        self._split.restype = result

    def split(self, query: bytes) -> Facts:
        """Calls PromsplitSplitFacts; the block is freed whatever happens."""
        result = self._split(query)
        try:
            texts = _FactsTexts.from_buffer(result)
            out = Facts(
                texts.document or b"", texts.facts or b"", texts.message or b"",
                texts.hint or b"", result.stop, result.error_begin, result.error_end,
            )
        finally:
            result.release()
        return out


def _load(searched: list[str], make: Any, what: str, env_var: str) -> Any:
    for candidate in searched:
        if not _exists(candidate):
            continue
        try:
            return make(candidate)
        except OSError as e:
            raise LibraryNotFoundError(f"cannot load {candidate}: {e}", tuple(searched)) from e
    lines = "\n".join(f"  {c}" for c in searched)
    raise LibraryNotFoundError(
        f"{what} not found (set {env_var} to its path); searched:\n{lines}",
        tuple(searched),
    )


def load() -> Library:
    """Loads the first candidate that exists; LibraryNotFoundError if none."""
    return _load(candidates(), Library, "libpromsplit.so", ENV_VAR)  # type: ignore[no-any-return]


def load_facts() -> FactsLibrary:
    """Loads the first facts candidate that exists; LibraryNotFoundError if none."""
    return _load(  # type: ignore[no-any-return]
        facts_candidates(), FactsLibrary, "libpromsplit_facts.so", FACTS_ENV_VAR
    )


_lock = threading.Lock()
_library: Library | None = None
_facts_library: FactsLibrary | None = None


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


def facts_library() -> FactsLibrary:
    """The process's facts library, loaded on first use (once, under a lock)."""
    global _facts_library
    lib = _facts_library
    if lib is None:
        with _lock:
            if _facts_library is None:
                _facts_library = load_facts()
            lib = _facts_library
    return lib

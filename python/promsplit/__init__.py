"""Split a query into its logical parts, through libpromsplit.so.

    >>> import promsplit
    >>> tree = promsplit.split("rate(x[5m]) > 1 and up")
    >>> tree.op, tree.left.code, tree.right.code
    ('and', 'rate(x[5m]) > 1', 'up')

``split`` returns the tree as Expression objects, ``split_json`` the JSON
document exactly as the library writes it. A query the library rejects raises
ParseError with the library's message and where the parse stopped.

The library is found through $PROMSPLIT_LIBRARY, else beside this package (an
installed wheel carries it), else the build tree of this checkout, else the
installed locations (see ``library_candidates``). It is
loaded on first use; LibraryNotFoundError (an OSError) lists the places
searched when it is missing. Every function here may be called from any
number of threads at once.
"""

from __future__ import annotations

from typing import Optional

from ._native import LibraryNotFoundError
from ._native import candidates as library_candidates
from ._native import library as _library
from ._position import line_column, stop_offset
from ._tree import Expression, Modifier, decode

__all__ = [
    "Expression",
    "LibraryNotFoundError",
    "Modifier",
    "ParseError",
    "library_candidates",
    "split",
    "split_json",
]
__version__ = "0.1.0"


def __dir__() -> list[str]:
    # The names a caller uses; not the helpers and imports of the module.
    return sorted([*__all__, "__version__"])


class ParseError(ValueError):
    """The library rejected the query.

    ``message`` is the library's exact message. ``offset`` is the byte offset
    into the query (its UTF-8 encoding, for a str) where the parse stopped,
    ``line`` and ``column`` the same place counted from 1 (columns in
    characters); all three are None when the error has no place, such as an
    error of WITH template expansion.
    """

    def __init__(
        self,
        message: str,
        offset: Optional[int] = None,
        line: Optional[int] = None,
        column: Optional[int] = None,
    ) -> None:
        super().__init__(message)
        self.message = message
        self.offset = offset
        self.line = line
        self.column = column


def _parse_error(query: bytes, message: bytes) -> ParseError:
    text = message.decode("utf-8", errors="replace")
    offset = stop_offset(query, message)
    if offset is None:
        return ParseError(text)
    line, column = line_column(query, offset)
    return ParseError(text, offset, line, column)


def _encode(query: str | bytes) -> bytes:
    if isinstance(query, str):
        data = query.encode("utf-8")
    elif isinstance(query, bytes):
        data = query
    else:
        raise TypeError(f"query must be str or bytes, not {type(query).__name__}")
    if b"\0" in data:
        # The C side reads up to the first NUL: the rest would vanish unseen.
        raise ValueError("query contains a NUL character")
    return data


def _document(query: str | bytes) -> str:
    data = _encode(query)
    doc, message = _library().split(data)
    if message:
        raise _parse_error(data, message)
    return doc.decode("utf-8")


def split(query: str | bytes) -> Expression:
    """The split tree of ``query``.

    A str is passed as UTF-8; bytes are passed as they are (the library
    accepts any bytes). Raises ParseError when the library rejects the query,
    ValueError when the query contains a NUL character, TypeError for other
    types, and LibraryNotFoundError when the library cannot be loaded.
    """
    return decode(_document(query))


def split_json(query: str | bytes) -> str:
    """The library's JSON document for ``query``, unchanged.

    Raises as ``split`` does.
    """
    return _document(query)

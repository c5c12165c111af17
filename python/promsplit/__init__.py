"""Split a query into its logical parts, through libpromsplit.so.

    >>> import promsplit
    >>> tree = promsplit.split("rate(x[5m]) > 1 and up")
    >>> tree.op, tree.left.code, tree.right.code
    ('and', 'rate(x[5m]) > 1', 'up')
    >>> tree.left.left.kind, tree.left.left.span, tree.metrics
    ('function', (0, 11), ('up', 'x'))

``split`` returns the tree as Expression objects, with the facts of each node
(its kind, span, metrics and bool, from libpromsplit_facts.so); ``split_json``
the JSON document exactly as the library writes it. A query the library
rejects raises ParseError with the library's message, the error's place and a
hint in plain words.
``check_rules`` checks rule files (through the promsplit tool the package
carries) and returns their findings.
``explain`` evaluates every node of the tree on a Prometheus-compatible
server and returns the tree with each node's result and a verdict.

The library is found through $PROMSPLIT_LIBRARY, else beside this package (an
installed wheel carries it), else the build tree of this checkout, else the
installed locations (see ``library_candidates``); the facts library through
$PROMSPLIT_FACTS_LIBRARY, else beside $PROMSPLIT_LIBRARY, else the same places.
Each is loaded on first use; LibraryNotFoundError (an OSError) lists the places
searched when one is missing. Every function here may be called from any
number of threads at once.
"""

from __future__ import annotations

import json
from typing import Optional

from ._explain import ExplainedExpression, Explanation, Result, explain
from ._native import Facts as _Facts
from ._native import LibraryNotFoundError
from ._native import candidates as library_candidates
from ._native import facts_library as _facts_library
from ._native import library as _library
from ._position import line_column, stop_offset
from ._query_api import ServerUnreachableError
from ._rules import Finding, check_rules
from ._tree import Expression, Modifier, attach_facts, decode

__all__ = [
    "ExplainedExpression",
    "Explanation",
    "Expression",
    "Finding",
    "LibraryNotFoundError",
    "Modifier",
    "ParseError",
    "Result",
    "ServerUnreachableError",
    "check_rules",
    "explain",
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
    into the query (its UTF-8 encoding, for a str) of the error's place:
    where the parse stopped or, for an error that the message gives no such
    place (an invalid regexp, an unquoted label value, a template use), the
    start of the construct at fault; ``line`` and ``column`` are the same
    place counted from 1 (columns in characters). All three are None when
    the error belongs to no construct (a limit of the library). ``hint`` is
    a hint in plain words for the usual mistakes, or None.
    """

    def __init__(
        self,
        message: str,
        offset: Optional[int] = None,
        line: Optional[int] = None,
        column: Optional[int] = None,
        hint: Optional[str] = None,
    ) -> None:
        super().__init__(message)
        self.message = message
        self.offset = offset
        self.line = line
        self.column = column
        self.hint = hint


def _parse_error(query: bytes, message: bytes) -> ParseError:
    """The error of the plain library's message, with the facts library's
    place and hint when it can be loaded."""
    try:
        facts = _facts_library().split(query)
    except LibraryNotFoundError:
        facts = None
    if facts is not None and facts.message == message:
        return _facts_error(query, facts)
    text = message.decode("utf-8", errors="replace")
    offset = stop_offset(query, message)
    if offset is None:
        return ParseError(text)
    line, column = line_column(query, offset)
    return ParseError(text, offset, line, column)


def _facts_error(query: bytes, facts: _Facts) -> ParseError:
    text = facts.message.decode("utf-8", errors="replace")
    hint = facts.hint.decode("utf-8", errors="replace") or None
    offset = facts.stop if facts.stop >= 0 else facts.begin
    if offset < 0:
        return ParseError(text, hint=hint)
    line, column = line_column(query, offset)
    return ParseError(text, offset, line, column, hint)


def _char_indices(text: str, data: bytes, offsets: set[int]) -> dict[int, int]:
    """The str index of each byte offset of data, text's UTF-8."""
    if len(data) == len(text):  # ASCII: bytes are characters
        return {o: o for o in offsets}
    out: dict[int, int] = {}
    at = chars = 0
    for o in sorted(offsets):
        chars += len(data[at:o].decode("utf-8", errors="replace"))
        out[o], at = chars, o
    return out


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
    """The split tree of ``query``, each node with its facts.

    A str is passed as UTF-8; bytes are passed as they are (the library
    accepts any bytes). Spans index what was passed: the str, or the bytes.
    Raises ParseError when the library rejects the query, ValueError when
    the query contains a NUL character, TypeError for other types, and
    LibraryNotFoundError when the facts library cannot be loaded.
    """
    data = _encode(query)
    facts = _facts_library().split(data)
    if facts.message:
        raise _facts_error(data, facts)
    tree = decode(facts.document.decode("utf-8"))
    nodes = json.loads(facts.facts)
    if isinstance(query, str):
        where = _char_indices(query, data, {o for n in nodes for o in n["span"]})
        spans = [(where[n["span"][0]], where[n["span"][1]]) for n in nodes]
    else:
        spans = [tuple(n["span"]) for n in nodes]
    attach_facts(tree, [
        (n["kind"], span, tuple(n["metrics"]), n["bool"]) for n, span in zip(nodes, spans)
    ])
    return tree


def split_json(query: str | bytes) -> str:
    """The library's JSON document for ``query``, unchanged.

    Raises as ``split`` does.
    """
    return _document(query)

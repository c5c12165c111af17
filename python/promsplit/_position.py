"""Where a failed parse stopped, read back from the library's message.

The C boundary hands over only the message; its wording carries the place.
Scanning errors ("cannot recognize %q", an unterminated string, a number
without digits) quote the rest of the query from where scanning failed, and
the parse wraps every other error as "%s; unparsed data: %q" or "unparsed
data left: %q", quoting the current token and the rest of the query. The
quoting is Go's (``\\xNN`` for invalid UTF-8 bytes, ``\\uNNNN``,
``\\UNNNNNNNN``, ``\\a\\b\\f\\n\\r\\t\\v``, ``\\"``, ``\\\\``), so unquoting gives the
exact bytes, and the offset is where that suffix starts. One exception: after
a string literal followed by "+", the parser may have read two tokens ahead
and stepped back to the "+", so the quoted text is that "+" followed by the
rest after the tokens read ahead; the offset is then the "+".

Errors of WITH expansion (and a document too large, or no memory) have no
place: None.
"""

from __future__ import annotations

import re
from typing import Final, Optional, Tuple

_SIMPLE: Final = {
    ord("a"): 7, ord("b"): 8, ord("f"): 12, ord("n"): 10, ord("r"): 13, ord("t"): 9, ord("v"): 11,
    ord("\\"): 92, ord('"'): 34, ord("'"): 39,
}
_HEX_DIGITS: Final = {ord("x"): 2, ord("u"): 4, ord("U"): 8}

# The scanning errors, each quoting the rest of the query from the failure.
_SCANNING: Final = re.compile(
    rb'cannot recognize "|cannot find end of string in "|cannot find closing quote . for the string "'
    rb'|missing fractional part in "|missing exponent part in "'
)
_CONTEXT: Final = b'; unparsed data: "'
_LEFT: Final = b'unparsed data left: "'
_SPACE: Final = frozenset(b" \t\r\n")


def unquote(text: bytes, start: int) -> Tuple[bytes, int]:
    """The bytes of the Go-quoted string whose opening quote is text[start],
    and the index just past its closing quote. ValueError if malformed."""
    out = bytearray()
    i = start + 1
    n = len(text)
    while i < n:
        c = text[i]
        if c == 0x22:  # "
            return bytes(out), i + 1
        if c != 0x5C:  # backslash
            out.append(c)
            i += 1
            continue
        if i + 1 >= n:
            break
        e = text[i + 1]
        if e in _SIMPLE:
            out.append(_SIMPLE[e])
            i += 2
        elif e in _HEX_DIGITS:
            digits = _HEX_DIGITS[e]
            value = int(text[i + 2 : i + 2 + digits], 16)
            if e == ord("x"):
                out.append(value)
            else:
                out += chr(value).encode("utf-8", "surrogatepass")
            i += 2 + digits
        else:
            raise ValueError(f"unknown escape at {i}")
    raise ValueError("unterminated quoted text")


def _pushed_back_plus(query: bytes, rest: int) -> Optional[int]:
    """The "+" the parser stepped back to, when the text read ahead of it
    ends at rest: the last "+" before rest that is followed, past blanks and
    comments, by one token, or by a name and "(" or "{" (the look-ahead of a
    string concatenation)."""
    p = query.rfind(b"+", 0, rest)
    while p >= 0:
        # A "+" of an exponent (1e+5) is inside the token read ahead.
        in_number = p >= 2 and query[p - 1 : p] in (b"e", b"E") and query[p - 2 : p - 1].isdigit()
        if not in_number and _one_or_two_tokens(query[p + 1 : rest]):
            return p
        p = query.rfind(b"+", 0, p)
    return None


_GAP: Final = re.compile(rb"(?:[ \t\r\n]|#[^\n]*\n)*")
_AHEAD: Final = re.compile(rb"[^ \t\r\n#]+|[^ \t\r\n#({]+(?:[ \t\r\n]|#[^\n]*\n)*[({]")


def _one_or_two_tokens(between: bytes) -> bool:
    start = _GAP.match(between).end()  # type: ignore[union-attr]
    return _AHEAD.fullmatch(between, start) is not None


def stop_offset(query: bytes, message: bytes) -> Optional[int]:
    """The byte offset of query where the parse that gave message stopped,
    or None when the error has no place."""
    if message.startswith(b"cannot expand WITH expressions: "):
        return None
    try:
        m = _SCANNING.search(message)
        if m is not None:
            rest, _ = unquote(message, m.end() - 1)
            return len(query) - len(rest) if query.endswith(rest) else None
        if message.startswith(_LEFT):
            context, _ = unquote(message, len(_LEFT) - 1)
        else:
            at = message.rfind(_CONTEXT)
            if at < 0:
                return None
            context, end = unquote(message, at + len(_CONTEXT) - 1)
            if end != len(message):
                return None
    except ValueError:
        return None
    if query.endswith(context):
        at = len(query) - len(context)
        if context.startswith(b"+"):
            # The same text after a "+" read ahead of a stepped-back "+".
            before = query[:at].rstrip(b" \t\r\n")
            if before.endswith(b"+"):
                plus = len(before) - 1
                ahead = query[:plus].rstrip(b" \t\r\n")
                if ahead[-1:] in (b'"', b"'", b"`") or ahead[-1:].isalnum() or ahead[-1:] == b"_":
                    return plus
        return at
    if context.startswith(b"+") and query.endswith(context[1:]):
        return _pushed_back_plus(query, len(query) - len(context) + 1)
    return None


def line_column(query: bytes, offset: int) -> Tuple[int, int]:
    """The 1-based line and column (in characters; an invalid UTF-8 byte is
    one) of a byte offset of query."""
    line_start = query.rfind(b"\n", 0, offset) + 1
    line = query.count(b"\n", 0, offset) + 1
    column = len(query[line_start:offset].decode("utf-8", "surrogateescape")) + 1
    return line, column

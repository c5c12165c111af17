"""Splits queries with the native library, for the identity tests.

Reads one JSON string (a query) per line of stdin and writes one JSON line
per query: {"document": ...} or {"error": ...}, exactly as the C library
returns them. The library is the first argument (libpromsplit.so); with
--facts LIBRARY (libpromsplit_facts.so) the lines are {"facts": ...} or
{"error": ..., "hint": ..., "offset": ...} instead, as that library gives
them (the offset: where the parse stopped, else the construct at fault).
"""

import ctypes
import json
import sys


class Result(ctypes.Structure):
    _fields_ = [("r0", ctypes.c_void_p), ("r1", ctypes.c_void_p)]


class Facts(ctypes.Structure):
    _fields_ = [("document", ctypes.c_char_p), ("facts", ctypes.c_char_p),
                ("message", ctypes.c_char_p), ("hint", ctypes.c_char_p),
                ("stop", ctypes.c_int64), ("begin", ctypes.c_int64), ("end", ctypes.c_int64)]


def facts_main(path: str) -> None:
    lib = ctypes.CDLL(path)
    lib.PromsplitSplitFacts.restype = Facts
    lib.PromsplitSplitFacts.argtypes = [ctypes.c_char_p]
    lib.PromsplitFreeFacts.argtypes = [ctypes.POINTER(Facts)]
    for line in sys.stdin:
        r = lib.PromsplitSplitFacts(json.loads(line).encode("utf-8"))
        if r.message:
            offset = r.stop if r.stop >= 0 else r.begin
            result = {"error": r.message.decode("utf-8", "replace"),
                      "hint": r.hint.decode() or None, "offset": None if offset < 0 else offset}
        else:
            result = {"facts": r.facts.decode()}
        lib.PromsplitFreeFacts(ctypes.byref(r))
        sys.stdout.write(json.dumps(result) + "\n")


def main() -> None:
    if sys.argv[1] == "--facts":
        facts_main(sys.argv[2])
        return
    lib = ctypes.CDLL(sys.argv[1])
    lib.SplitBinaryOp.restype = Result
    lib.SplitBinaryOp.argtypes = [ctypes.c_char_p]
    lib.FreeString.argtypes = [ctypes.c_void_p]
    out = sys.stdout
    for line in sys.stdin:
        r = lib.SplitBinaryOp(json.loads(line).encode("utf-8"))
        document, error = ctypes.string_at(r.r0), ctypes.string_at(r.r1)
        lib.FreeString(r.r0)
        lib.FreeString(r.r1)
        if error:
            result = {"error": error.decode("utf-8", "replace")}
        else:
            result = {"document": document.decode("utf-8")}
        out.write(json.dumps(result) + "\n")


if __name__ == "__main__":
    main()

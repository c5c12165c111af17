"""Splits queries with the native library, for the identity tests.

Reads one JSON string (a query) per line of stdin and writes one JSON line
per query: {"document": ...} or {"error": ...}, exactly as the C library
returns them. The library is the first argument (libpromsplit.so).
"""

import ctypes
import json
import sys


class Result(ctypes.Structure):
    _fields_ = [("r0", ctypes.c_void_p), ("r1", ctypes.c_void_p)]


def main() -> None:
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

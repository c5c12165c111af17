/*
 * promsplit facts: the split tree of a query with what each of its parts is
 * and where it came from.
 *
 * libpromsplit_facts answers what libpromsplit's SplitBinaryOp answers (the
 * same document and the same messages, byte for byte) from the same parse
 * that gives, beside the document:
 *
 *   facts   a JSON array with one object per node of the split tree, in
 *           the document's pre-order (root, then its left subtree, then its
 *           right), so that a reader zips the two:
 *             {"kind":"comparison","span":[0,29],"metrics":["x"],"bool":true}
 *           kind     for a split node the class of its operator: "logical"
 *                    (and, or, unless) or "comparison" (==, !=, >, <, >=, <=);
 *                    for a leaf the construct at its top: "selector" (with
 *                    or without a range, offset or @), "subquery" (a range
 *                    with a step, or a range over what is not a selector),
 *                    "number", "string", "duration", "function" (a call),
 *                    "aggregation", "operation" (arithmetic, a set or
 *                    comparison operation below the split level, a unary
 *                    minus) or "list" (parentheses holding no expression or
 *                    two or more); offset and @ alone keep the kind of what
 *                    they apply to.
 *           span     [begin, end): byte offsets into the query of the node's
 *                    own text, without parentheses around it (in
 *                    "(a or b) and c" the "or" spans "a or b"). A node that
 *                    a WITH template or a built-in template makes spans the
 *                    use of the template in the query's body, and so does
 *                    everything inside it: in "with (f(m) = rate(m[5m]))
 *                    f(x) > 1" the leaf rate(x[5m]) spans "f(x)". Every
 *                    span lies within the query.
 *           metrics  the metric names the node reads after expansion (names
 *                    written before braces or in __name__="..." filters),
 *                    sorted by their bytes, each once.
 *           bool     true for a comparison with the bool modifier.
 *
 *   hint    for a rejected query, a hint in plain words for the usual
 *           mistakes (a bracket left open, "=" for "==", a mistyped
 *           duration, an unquoted label value, a dashboard variable or
 *           alert template text in the query), or "".
 *
 *   the error's position: stop is where the parse stopped (the offset the
 *           message's quoted rest begins at), or -1 when the message has
 *           no such place (errors of WITH expansion, limits).
 *           [error_begin, error_end) is the error's place: [stop, stop]
 *           when there is a stop; else the construct at fault (the label
 *           filter of a regexp that does not compile or of an unquoted
 *           value, a template use, ...); both -1 when the error belongs to
 *           no construct (a limit such as the size of the document).
 *
 * All offsets are bytes of the query as given. Every text of the result is
 * a NUL-terminated string, never NULL; the four belong to the caller, who
 * releases them together with one PromsplitFreeFacts (never with free or
 * FreeString: they share one block). Safe to call from any number of
 * threads at once.
 */
#ifndef PROMSPLIT_FACTS_H_
#define PROMSPLIT_FACTS_H_

#include <stdint.h>

#ifdef __cplusplus
#define PROMSPLIT_FACTS_NOEXCEPT noexcept
extern "C" {
#else
#define PROMSPLIT_FACTS_NOEXCEPT
#endif

/* The version of this interface. A change that a caller could notice
 * (a member, a kind, a meaning) comes with a new version. */
#define PROMSPLIT_FACTS_VERSION 1

typedef struct PromsplitFacts {
  char* document; /* the split tree's JSON document, or "" on failure */
  char* facts;    /* the facts' JSON array, or "" on failure */
  char* message;  /* "" on success, or the error message */
  char* hint;     /* "" or the hint of a failure */
  int64_t stop;   /* see above; -1 when none (always on success) */
  int64_t error_begin;
  int64_t error_end;
} PromsplitFacts;

/* The version the library implements: PROMSPLIT_FACTS_VERSION of its
 * header. */
int PromsplitFactsVersion(void) PROMSPLIT_FACTS_NOEXCEPT;

/* query: a NUL-terminated UTF-8 text; NULL is read as the empty query. */
PromsplitFacts PromsplitSplitFacts(const char* query) PROMSPLIT_FACTS_NOEXCEPT;

/* Releases the texts of a result and sets them to NULL. NULL and a result
 * released before are ignored. Exactly the struct that PromsplitSplitFacts
 * returned (or a copy of it) must be passed. */
void PromsplitFreeFacts(PromsplitFacts* facts) PROMSPLIT_FACTS_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* PROMSPLIT_FACTS_H_ */

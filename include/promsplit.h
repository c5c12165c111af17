/*
 * promsplit: split a query into its logical parts.
 *
 * SplitBinaryOp parses one query and returns its split tree as a JSON
 * document (r0) or an error message (r1). Exactly one of the two is
 * non-empty. Both fields are always valid NUL-terminated strings allocated
 * by the library; the caller owns them and must release each one with
 * FreeString, also when it is empty.
 *
 * Both functions are safe to call from any number of threads at once.
 */
#ifndef PROMSPLIT_H_
#define PROMSPLIT_H_

#ifdef __cplusplus
#define PROMSPLIT_NOEXCEPT noexcept
extern "C" {
#else
#define PROMSPLIT_NOEXCEPT
#endif

typedef struct SplitBinaryOpResult {
  char* r0; /* JSON document, or "" on failure */
  char* r1; /* "" on success, or the error message */
} SplitBinaryOpResult;

/* query: a NUL-terminated UTF-8 text; NULL is read as the empty query. */
SplitBinaryOpResult SplitBinaryOp(char* query) PROMSPLIT_NOEXCEPT;

/* Releases a string returned by SplitBinaryOp. NULL is ignored. */
void FreeString(char* str) PROMSPLIT_NOEXCEPT;

#ifdef __cplusplus
}

/* C++: a query behind a const pointer, such as std::string::c_str(). The
 * library only reads the query; the exported C function keeps its
 * signature. A template, so that NULL and nullptr, which fit both, still
 * pick the C function. */
template <class = void>
inline SplitBinaryOpResult SplitBinaryOp(const char* query) noexcept {
  return SplitBinaryOp(const_cast<char*>(query));
}
#endif

#endif /* PROMSPLIT_H_ */

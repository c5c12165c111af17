// Tables of queries for the parser tests and the checks that run them: each
// query is parsed on its own and compared by canonical text or by message.
#ifndef PROMSPLIT_TESTS_QUERY_PARSE_CASES_H_
#define PROMSPLIT_TESTS_QUERY_PARSE_CASES_H_

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "query/parse.h"
#include "query/tree/ast.h"

namespace promsplit {

// Query, canonical text.
using CodeCases = std::vector<std::pair<std::string_view, std::string_view>>;

// The success tables of the parser tests, one a file; the driver test
// re-parses every canonical text of them.
extern const CodeCases kExprCodeCases;
extern const CodeCases kCallCodeCases;
extern const CodeCases kSelectorCodeCases;
extern const CodeCases kLiteralCodeCases;
extern const CodeCases kWithCodeCases;

// Query, the whole message Parse fails with.
struct ErrorCase {
  std::string_view query;
  std::string_view want;
};

// Every query parses, to its canonical text.
inline void ExpectCanonicalTexts(const CodeCases& cases) {
  for (const auto& [query, want] : cases) {
    SCOPED_TRACE(query);
    Arena arena;
    Result<Expr*> e = Parse(query, arena);
    ASSERT_TRUE(e.ok()) << e.status().message();
    EXPECT_EQ(ToString(*e), want);
  }
}

// Every query fails, with its message.
inline void ExpectErrors(std::span<const ErrorCase> cases) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.query);
    Arena arena;
    Result<Expr*> e = Parse(c.query, arena);
    ASSERT_FALSE(e.ok()) << ToString(*e);
    EXPECT_EQ(e.status().message(), c.want);
  }
}

// The query fails with a message that starts with head and ends with tail;
// the words between them are free but quote token.
inline void ExpectConversionError(std::string_view query, std::string_view head,
                                  std::string_view token, std::string_view tail) {
  SCOPED_TRACE(query);
  Arena arena;
  Result<Expr*> e = Parse(query, arena);
  ASSERT_FALSE(e.ok()) << ToString(*e);
  std::string msg(e.status().message());
  ASSERT_TRUE(msg.starts_with(head)) << msg;
  ASSERT_TRUE(msg.ends_with(tail)) << msg;
  ASSERT_GE(msg.size(), head.size() + tail.size());
  std::string why = msg.substr(head.size(), msg.size() - head.size() - tail.size());
  EXPECT_NE(why.find(token), std::string::npos) << "the reason quotes the token: " << msg;
}

// The parsed query, or nullptr after a failure that names the query.
inline Expr* MustParse(std::string_view query, Arena& arena) {
  Result<Expr*> e = Parse(query, arena);
  EXPECT_TRUE(e.ok()) << query << ": " << e.status().message();
  return e.ok() ? *e : nullptr;
}

}  // namespace promsplit

#endif  // PROMSPLIT_TESTS_QUERY_PARSE_CASES_H_

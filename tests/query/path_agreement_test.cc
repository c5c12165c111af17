// The two roads of query/path_agreement.h agree: the batch lexer and
// single-token scanning on every kind of token and every scanning error;
// the direct parse and the parse for expansion on the parser tests' tables,
// on errors of each stage, and on the real corpus.
#include "query/path_agreement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "parse_cases.h"
#include "support/corpus_reader.h"
#include "support/split_support.h"

namespace promsplit {
namespace {

// Empty when both roads read s alike.
std::string TokenRoadsDiffer(std::string_view s) {
  Arena arena;
  return DifferenceOfTokenStreams(s, TokensFromLexer(s, arena), TokensOneByOne(s, arena));
}

// Empty when both roads split s alike.
std::string ParseRoadsDiffer(std::string_view s) {
  support::Outcome direct = support::Split(s);
  Arena arena;
  ParseEnv env = support::CallEnv();
  env.forceExpansion = true;
  std::string doc;
  Status st = [&]() -> Status {
    PS_ASSIGN_OR_RETURN(Expr * e, Parse(s, arena, env));
    return support::WriteDocument(e, arena, &doc);
  }();
  support::Outcome expanded =
      st.ok() ? support::Outcome{true, doc} : support::Outcome{false, std::string(st.message())};
  if (direct == expanded) return {};
  return (direct.ok ? "document " : "message ") + direct.text.substr(0, 300) + "\n | " +
         (expanded.ok ? "document " : "message ") + expanded.text.substr(0, 300);
}

// Texts that take each road of the batch loop and of single-token scanning,
// end at every place a token can end, and fail in each way scanning fails.
const std::vector<std::string_view> kTokenTexts = {
    "",
    " \t\n\r\v\f",
    "# only a comment",
    "a # comment",
    "a#b\nc #\n d",
    "x{a=\"b\", c!~'d', e=~`f`, g!=\"h\"}",
    "sum by (job) (rate(x[5m:1m] offset -1h30m @ 1609746000)) > bool 0.5",
    "a and ON(b) group_left (c) d unless e or f if g ifnot h default i atan2 j",
    "a+b-c*d/e%f^g==h!=i<j>k<=l>=m",
    "a===b",
    "AND Or UNLESS Inf nan with WITH offset",
    "foo:bar.baz_1 _x.1 a1 ɑb",
    "foo\\-bar abc\\ x \\x y\\",
    "\\\xc3\xa9x \\\xff",
    "'a' \"b\" `c` 'a\\'b' \"a\\\"b\" \"\\n\\x41\\u00e9\" `a\\`",
    "\"<>&\" 'é' \"\xff\" \"tab\there\"",
    "5m 1h30m 1h-30m 5min 5M 1.5e3 .5 0x1F 0o17 0b101 1e 1e+ 1_000 5m30",
    "-1 +2 --3 :5m :1.5h",
    "a!b",
    "a~b",
    "a $ b",
    "'unterminated",
    "\"unterminated\\\"",
    "`",
    "x{a=\"\\q\"}",
    "1e1000 0x",
};

TEST(PathAgreement, BatchLexerAndSingleTokenScanning) {
  for (std::string_view s : kTokenTexts) {
    SCOPED_TRACE(s);
    EXPECT_EQ(TokenRoadsDiffer(s), "");
  }
}

TEST(PathAgreement, DirectParseAndExpansion) {
  for (const CodeCases* cases : {&kExprCodeCases, &kCallCodeCases, &kSelectorCodeCases,
                                 &kLiteralCodeCases, &kWithCodeCases}) {
    for (const auto& [query, code] : *cases) {
      SCOPED_TRACE(query);
      EXPECT_EQ(ParseRoadsDiffer(query), "");
      EXPECT_EQ(ParseRoadsDiffer(code), "");
    }
  }
  // Errors of the grammar, of literals, of label filters and of folding.
  for (std::string_view query : {
           "",
           "a b",
           "sum(a",
           "a or",
           "x{a=b}",
           "x{a=~\"(\"}",
           "x{a=\"\\q\"}",
           "f(a,,b)",
           "x[5m",
           "1 +",
           "(1 + 2",
           "x{a=\"b\"} offset",
           "\"a\" + 1 > \"b\"",
           "x{a=~\"[z-a]\", b=~\"(\"}",
           "rate(x[5m]) by (job)",
           "x @ start(",
           "sum(x) by (a",
           "a > on(b) group_left(c",
           "topk(1, x) limit 2",
           "1 / 0 + 2 ^ 1000",
           "\"a\" + \"b\" == \"ab\" and x{l=\"a\" + \"b\"}",
       }) {
    SCOPED_TRACE(query);
    EXPECT_EQ(ParseRoadsDiffer(query), "");
  }
}

TEST(PathAgreementCorpus, RealQueriesTakeBothRoadsAlike) {
  size_t queries = 0;
  for (const char* file : {"real_rules.jsonl", "peer_parser_cases.jsonl"}) {
    std::ifstream in(corpus::CorpusPath(file));
    if (!in) GTEST_SKIP() << "corpus not found at " << corpus::CorpusPath(file);
    for (std::string line; std::getline(in, line);) {
      std::optional<std::string> q = corpus::StringMember(line, "q");
      if (!q) continue;
      ++queries;
      SCOPED_TRACE(*q);
      ASSERT_EQ(TokenRoadsDiffer(*q), "");
      ASSERT_EQ(ParseRoadsDiffer(*q), "");
    }
  }
  EXPECT_GT(queries, 10000u);
}

}  // namespace
}  // namespace promsplit

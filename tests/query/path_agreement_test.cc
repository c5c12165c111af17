// The two roads of query/path_agreement.h agree: the batch lexer and
// single-token scanning on every kind of token and every scanning error;
// the direct parse and the parse for expansion on the parser tests' tables,
// on errors of each stage, and on the real corpus.
#include "query/path_agreement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parse_cases.h"
#include "query/regexps/regexp_cache.h"
#include "query/regexps/regexp_check.h"
#include "query/regexps/regexp_literal.h"
#include "support/corpus_reader.h"
#include "support/split_support.h"

namespace promsplit {
namespace {

// Empty when both roads read s alike.
std::string TokenRoadsDiffer(std::string_view s) {
  Arena arena;
  return DifferenceOfTokenStreams(s, TokensFromLexer(s, arena), TokensOneByOne(s, arena));
}

// The document or message of s under env.
support::Outcome SplitWith(std::string_view s, const ParseEnv& env) {
  Arena arena;
  std::string doc;
  Status st = [&]() -> Status {
    PS_ASSIGN_OR_RETURN(Expr * e, Parse(s, arena, env));
    return support::WriteDocument(e, arena, &doc);
  }();
  return st.ok() ? support::Outcome{true, doc} : support::Outcome{false, std::string(st.message())};
}

std::string Difference(const support::Outcome& a, const support::Outcome& b) {
  if (a == b) return {};
  return (a.ok ? "document " : "message ") + a.text.substr(0, 300) + "\n | " +
         (b.ok ? "document " : "message ") + b.text.substr(0, 300);
}

// Empty when both roads split s alike.
std::string ParseRoadsDiffer(std::string_view s) {
  ParseEnv env = support::CallEnv();
  env.forceExpansion = true;
  return Difference(support::Split(s), SplitWith(s, env));
}

// Empty when the literal-regexp road and the engine's agree on s.
std::string RegexpRoadsDiffer(std::string_view s) {
  ParseEnv env = support::CallEnv();
  env.engineRegexps = true;
  return Difference(support::Split(s), SplitWith(s, env));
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
    // The short numbers and durations the batch loop reads itself, and
    // what next to them sends it to single-token scanning.
    "0.5 7) 08 1.5h 0.5m 5ms 5msx 5m] 5m,1 5h-1 5m. 1.2.3 5.)",
    "rate(x[5m]) 1.5",
};

TEST(PathAgreement, BatchLexerAndSingleTokenScanning) {
  for (std::string_view s : kTokenTexts) {
    SCOPED_TRACE(s);
    EXPECT_EQ(TokenRoadsDiffer(s), "");
  }
}

// The lexer scans tokens in batches of a few dozen. An identifier that a
// backslash goes on with ("b\-c") is read whole wherever it falls: on the
// last place of a batch, the first of the next, or anywhere between.
TEST(PathAgreement, EscapedIdentifiersAcrossBatches) {
  for (int before = 0; before < 200; ++before) {
    std::string s;
    for (int i = 0; i < before; ++i) s += "a ";
    s += "b\\-c d\\";
    SCOPED_TRACE(before);
    ASSERT_EQ(TokenRoadsDiffer(s), "");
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

// What the literal road takes for granted: every literal regexp compiles,
// and its work is at most the bound charged for it. The worst shapes at
// every length up to the longest the road takes.
TEST(PathAgreement, LiteralRegexpsCompileWithinTheirBound) {
  std::vector<std::string> literal = {"",
                                      "a",
                                      "|",
                                      "||",
                                      ".*",
                                      ".+",
                                      "a|b",
                                      "prod-.*",
                                      ".*-canary",
                                      "a b/c:d_e,f=g'h\"i@j#k%l&m<n>o!p~q;r`s",
                                      "5|4",
                                      "x|",
                                      "abcd.*efgh|ijk.+lmnopq"};
  for (std::string_view unit : {".+|", ".*", ".+", "a", "ab|", "|", ".*.+|a"}) {
    for (size_t n : {size_t{40}, size_t{333}, kMaxLiteralRegexp}) {
      std::string s;
      while (s.size() + unit.size() <= n) s += unit;
      literal.push_back(s);
    }
  }
  for (const std::string& v : literal) {
    SCOPED_TRACE(v);
    ASSERT_TRUE(isLiteralRegexp(v));
    regexpOutcome o = compileOutcome(AnchoredPattern(v));
    EXPECT_TRUE(o.compiled) << o.err;
    EXPECT_LE(o.cost, literalRegexpCostBound(v.size()));
  }
  // The metacharacters, a lone or doubled dot, bytes outside printable
  // ASCII, and lengths past the road's take the engine's road, wherever
  // they stand in a run of plain bytes (which is read four at a time).
  std::string tooLong(kMaxLiteralRegexp + 1, 'a');
  for (std::string_view v : std::initializer_list<std::string_view>{"a.",
                                                                    ".",
                                                                    "..",
                                                                    ".**",
                                                                    "a*",
                                                                    "a+",
                                                                    "a?",
                                                                    "(a)",
                                                                    "[a]",
                                                                    "a{2}",
                                                                    "}",
                                                                    "^a",
                                                                    "a$",
                                                                    "\\d",
                                                                    "\xc3\xa9",
                                                                    "a\nb",
                                                                    "a\tb",
                                                                    std::string_view("a\0b", 3),
                                                                    std::string_view(tooLong),
                                                                    "abcdefg(h",
                                                                    "abcdefgh.",
                                                                    "abcd.*efgh?",
                                                                    "a.*bcdefghij$",
                                                                    "abc\xc3\xa9"
                                                                    "defgh"}) {
    SCOPED_TRACE(v);
    EXPECT_FALSE(isLiteralRegexp(v));
  }
}

// The literal scan passes runs of plain bytes several at a time: every
// byte value at every place of a pattern, alone or after a ".", is read as
// the table says, and nothing past the pattern's end is read.
TEST(PathAgreement, LiteralRegexpScanAgreesWithTheTable) {
  for (int b = 0; b < 256; ++b) {
    for (size_t at = 0; at < 12; ++at) {
      for (size_t size : {at + 1, at + 2, size_t{12}}) {
        if (at >= size) continue;
        for (bool dotBefore : {false, true}) {
          if (dotBefore && at == 0) continue;
          std::unique_ptr<char[]> v(new char[size]);
          std::memset(v.get(), 'a', size);
          v[at] = static_cast<char>(b);
          if (dotBefore) v[at - 1] = '.';
          bool want = internal::kLiteralRegexpBytes.plain[static_cast<unsigned char>(b)];
          if (dotBefore) want = b == '*' || b == '+';
          ASSERT_EQ(isLiteralRegexp({v.get(), size}), want)
              << "byte " << b << " at " << at << " of " << size << (dotBefore ? " after ." : "");
        }
      }
    }
  }
}

// Literal regexps are charged a bound of their work; near the budget the
// bound alone would refuse what the exact work lets pass, and the exact
// work is asked for: both roads pass and refuse the same queries. Two
// patterns of the engine's largest take most of the budget, and the query
// is padded so that its budget falls on either side of the exact work,
// between it and the bound, with the literal pattern before them or after,
// used once or by two filters: a pattern is charged once however often
// it is used.
TEST(PathAgreement, LiteralRegexpsAndTheEngineNearTheBudget) {
  const std::string heavy1 = "[\\p{L}\\p{N}_.-]{1,253}", heavy2 = "[\\p{L}\\p{N}_.-]{1,252}";
  const std::string lit(100, 'a');
  uint64_t heavyCost = compileOutcome(AnchoredPattern("[\\p{L}\\p{N}_.-]{1,253}")).cost +
                       compileOutcome(AnchoredPattern("[\\p{L}\\p{N}_.-]{1,252}")).cost;
  uint64_t exact = compileOutcome(AnchoredPattern(lit)).cost;
  uint64_t bound = literalRegexpCostBound(lit.size());
  ASSERT_LT(exact + 1000, bound);
  for (auto [literalFirst, uses] : {std::pair{false, 1}, {true, 1}, {false, 2}, {true, 2}}) {
    SCOPED_TRACE(testing::Message() << "literal first: " << literalFirst << ", uses: " << uses);
    // Backquotes: the patterns' backslashes are no escapes there.
    std::string lits, h1 = "a=~`" + heavy1 + "`", h2 = "b=~`" + heavy2 + "`";
    for (int i = 0; i < uses; ++i) {
      lits += (i > 0 ? ", c" : "c") + std::to_string(i) + "=~`" + lit + "`";
    }
    std::string head =
        "x{" + (literalFirst ? lits + ", " + h1 + ", " + h2 : h1 + ", " + h2 + ", " + lits) + "}";
    auto limit = [&](size_t pad) {
      return kMaxRegexpProgram + kRegexpProgramPerQueryByte * (head.size() + pad);
    };
    ASSERT_GT(heavyCost + exact, limit(0));
    size_t first =
        (heavyCost + exact - kMaxRegexpProgram) / kRegexpProgramPerQueryByte - head.size();
    bool passed = false, refused = false, settled = false;
    for (size_t pad = first - 2; pad <= first + 4; ++pad) {
      std::string q = head + std::string(pad, ' ');
      SCOPED_TRACE(pad);
      ASSERT_EQ(RegexpRoadsDiffer(q), "");
      support::Outcome o = support::Split(q);
      bool ok = o.ok;
      EXPECT_EQ(ok, heavyCost + exact <= limit(pad)) << o.text.substr(0, 200);
      (ok ? passed : refused) = true;
      settled = settled || (ok && heavyCost + bound > limit(pad));
    }
    EXPECT_TRUE(passed && refused && settled);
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
      ASSERT_EQ(RegexpRoadsDiffer(*q), "");
    }
  }
  EXPECT_GT(queries, 10000u);
}

}  // namespace
}  // namespace promsplit

// Hostile input: megabyte tokens and lists of every kind, invalid UTF-8 in
// every place a byte can stand, regexps the engine refuses, and the regexp
// cache overflowing while other threads parse. A library loaded into
// someone else's process may fail such input only with a message.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/arena.h"
#include "promql/promql.h"
#include "query/regexps/regexp_cache.h"
#include "support/split_support.h"

namespace promsplit {
namespace {

using support::Outcome;
using support::Repeat;
using support::Split;

// "<prefix>0<sep><prefix>1<sep>…<prefix>(n-1)<suffix>" joined by sep.
std::string Numbered(std::string_view prefix, std::string_view suffix, std::string_view sep,
                     size_t n) {
  std::string r;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) r += sep;
    r.append(prefix).append(std::to_string(i)).append(suffix);
  }
  return r;
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80                 ? 1
               : c >= 0xC2 && c <= 0xDF ? 2
               : c >= 0xE0 && c <= 0xEF ? 3
               : c >= 0xF0 && c <= 0xF4 ? 4
                                        : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    auto c1 = static_cast<unsigned char>(n > 1 ? s[i + 1] : 0);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 >= 0x90)) {
      return false;
    }
    i += n;
  }
  return true;
}

// The root's code, decoded: the document's last member. No string value can
// hold the raw text `,"code":"`, since its quotes would be escaped.
std::string RootCode(const std::string& doc) {
  size_t at = doc.rfind(",\"code\":\"");
  EXPECT_NE(at, std::string::npos);
  EXPECT_TRUE(doc.ends_with("\"}"));
  std::string_view s(doc);
  s = s.substr(at + 9, s.size() - at - 9 - 2);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    char e = s[++i];
    if (e == 'n') {
      out += '\n';
    } else if (e == 'r') {
      out += '\r';
    } else if (e == 't') {
      out += '\t';
    } else if (e == 'u') {
      unsigned cp = std::stoul(std::string(s.substr(i + 1, 4)), nullptr, 16);
      i += 4;
      if (cp < 0x80) {
        out += static_cast<char>(cp);
      } else {
        out += "\xef\xbf\xbd";  // \ufffd: the only escape of a code above 0x7f in a code
        EXPECT_EQ(cp, 0xFFFDu);
      }
    } else {
      out += e;  // \" and \\.
    }
  }
  return out;
}

struct Case {
  std::string name, query;
  bool ok;
  std::string want;  // the root's code, or a prefix of the message
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = Split(c.query);
    ASSERT_EQ(o.ok, c.ok) << o.text.substr(0, 300);
    if (!o.ok) {
      EXPECT_EQ(o.text.substr(0, c.want.size()), c.want) << o.text.substr(0, 300);
      continue;
    }
    EXPECT_TRUE(ValidUtf8(o.text));
    std::string code = RootCode(o.text);
    EXPECT_EQ(code.size(), c.want.size());
    EXPECT_TRUE(code == c.want) << code.substr(0, 200);
  }
}

constexpr size_t kMiB = 1 << 20;

TEST(Hostile, MegabyteTokens) {
  const size_t n = kMiB;
  std::vector<Case> cases = {
      {"identifier", Repeat("a", n), true, Repeat("a", n)},
      {"identifier of escapes", Repeat("\\xff", n / 4), true, Repeat("\\xff", n / 4)},
      {"identifier of escaped punctuation", Repeat("\\-", n / 2), true, Repeat("\\-", n / 2)},
      {"decimal digits", Repeat("1", n), false, "positiveNumberExpr: cannot parse \"1111"},
      {"fraction", "0." + Repeat("0", n) + "1", true, "0"},
      {"exponent digits", "1e-" + Repeat("9", n), true, "0"},
      {"hexadecimal digits", "0x" + Repeat("f", n), false,
       "positiveNumberExpr: cannot parse integer \"0xfff"},
      {"compound duration", "x[" + Repeat("1m", n / 2) + "]", true,
       "x[" + Repeat("1m", n / 2) + "]"},
      {"negative compound offset", "x offset " + Repeat("1h-5m", n / 5), true,
       "x offset " + Repeat("1h-5m", n / 5)},
      {"double-quoted string", "\"" + Repeat("a", n) + "\"", true, "\"" + Repeat("a", n) + "\""},
      {"double-quoted escapes", "\"" + Repeat("\\x41", n / 4) + "\"", true,
       "\"" + Repeat("A", n / 4) + "\""},
      {"single-quoted escapes", "'" + Repeat("\\'", n / 2) + "'", true,
       "\"" + Repeat("'", n / 2) + "\""},
      {"backquoted backslashes", "`" + Repeat("\\", n) + "`", true,
       "\"" + Repeat("\\\\", n) + "\""},
      {"joined strings", "\"a\"" + Repeat(" + 'a'", n / 6), true,
       "\"" + Repeat("a", n / 6 + 1) + "\""},
      {"unterminated string", "\"" + Repeat("a", n), false,
       "cannot find the first token: cannot find closing quote"},
      {"comment", "# " + Repeat("x", n) + "\nup", true, "up"},
      {"comment lines", Repeat("#\n", n / 2) + "up", true, "up"},
      {"blanks", Repeat(" \t\r\n\v\f", n / 6) + "up" + Repeat(" ", n), true, "up"},
      {"operator run", "a " + Repeat("== != ", n / 6) + "a", false,
       "singleExpr: unexpected token \"!=\""},
  };
  RunCases(cases);
}

TEST(Hostile, MegabyteLists) {
  const size_t n = kMiB;
  const std::string labels = Numbered("l", "=\"v\"", ", ", n / 12);
  const std::string names = Numbered("l", "", ", ", n / 8);
  std::vector<Case> cases = {
      {"repeated label filter", "x{" + Repeat("a=\"b\", ", n / 7) + "}", true, "x{a=\"b\"}"},
      {"distinct label filters", "x{" + labels + "}", true, "x{" + labels + "}"},
      {"function arguments", "f(" + Repeat("a, ", n / 3) + "a)", true,
       "f(" + Repeat("a, ", n / 3) + "a)"},
      {"parenthesised list", "(" + Repeat("a, ", n / 3) + "a)", true,
       "(" + Repeat("a, ", n / 3) + "a)"},
      {"repeated by labels", "sum(x) by (" + Repeat("l, ", n / 3) + "l)", true, "sum(x) by (l)"},
      {"distinct on labels", "a and on(" + names + ") b", true, "a and on (" + names + ") b"},
      {"WITH definitions", "with (" + Numbered("t", " = 1", ", ", n / 10) + ") t7", true, "1"},
      {"comparison chain", Repeat("a > ", n / 4) + "b", true,
       "(" + Repeat("(", n / 4 - 2) + "a > a" + Repeat(") > a", n / 4 - 2) + ") > b"},
      // Each operand of an N-term chain carries the text of all before it.
      {"logical chain", Repeat("a or ", n / 5) + "a", false,
       "the split tree is too large: its JSON document would exceed 1073741824 bytes"},
  };
  RunCases(cases);
}

// Invalid UTF-8 may stand in names (through escapes), string literals,
// regexps and comments. Documents stay valid UTF-8 whatever the input;
// codes show invalid bytes as \x escapes.
TEST(Hostile, InvalidUtf8Everywhere) {
  std::vector<Case> cases = {
      {"metric name", "a\\xffb\\xc3", true, "a\\xffb\\xc3"},
      {"raw byte after a backslash", "\\\xff", true, "\\xff"},
      {"label name", "x{\\xed\\xa0\\x80=\"a\"}", true, "x{\\xed\\xa0\\x80=\"a\"}"},
      {"function name", "\\xc0\\xaf(x)", true, "\\xc0\\xaf(x)"},
      {"modifier labels", "sum(x) by (\\xff, \\xf4\\x90\\x80\\x80)", true,
       "sum(x) by (\\xff, \\xf4\\x90\\x80\\x80)"},
      {"template name and parameter", "with (\\xff(\\xfe) = \\xfe + 1) \\xff(y)", true, "y + 1"},
      {"escaped bytes in a string", "\"\\xff\\xc3\\x28\"", true, "\"\\xff\\xc3(\""},
      {"raw bytes in a backquoted string", "`\xff\xc3\x28`", true, "\"\\xff\\xc3(\""},
      // Quoted literals read a raw invalid byte as U+FFFD.
      {"raw byte in a quoted string", "x{l=\"\xff\"}", true, "x{l=\"\xef\xbf\xbd\"}"},
      {"comment", "# \xff\xc0\xed\xa0\x80\nup # \xf8", true, "up"},
      {"raw byte between tokens", "a \xff", false,
       "cannot recognize \"\\xff\"; unparsed data: \"a\\xff\""},
      {"raw byte first", "\xc3", false, "cannot find the first token: cannot recognize \"\\xc3\""},
      {"escaped byte in a regexp", "x{l=~\"a\\xff\"}", false,
       "cannot expand WITH expressions: invalid regexp in l=\"a\\xff\": invalid UTF-8"},
      {"raw byte in a backquoted regexp", "x{l!~`\xe2\x82`}", false,
       "cannot expand WITH expressions: invalid regexp in l=\"\\xe2\\x82\": invalid UTF-8"},
  };
  RunCases(cases);
  // Modifier labels keep their bytes; the document writes what is not
  // UTF-8 as U+FFFD, once per byte.
  Outcome o = Split("a and on(\\xff\\xc3) b");
  ASSERT_TRUE(o.ok) << o.text;
  EXPECT_NE(o.text.find("\"args\":[\"\\ufffd\\ufffd\"]"), std::string::npos) << o.text;
}

// The C boundary ends a query at its first NUL; inside the core, which
// takes a length, a NUL is a byte like any other: kept in literals, names
// and comments, refused between tokens.
TEST(Hostile, NulBytesInsideTheText) {
  using namespace std::string_literals;
  std::vector<Case> cases = {
      {"double-quoted string", "x{l=\"a\0b\"}"s, true, "x{l=\"a\\x00b\"}"},
      {"backquoted string", "`\0`"s, true, "\"\\x00\""},
      {"escaped in a label name", "x{\\\0=\"\"}"s, true, "x{\\x00=\"\"}"},
      {"comment", "# a\0b\nup"s, true, "up"},
      {"between tokens", "up\0 or b"s, false, "cannot recognize \"\\x00 or b\"; unparsed data: "},
  };
  RunCases(cases);
}

// The engine's own message passes through, whatever makes it refuse.
TEST(Hostile, RegexpsTheEngineRefuses) {
  const std::string patterns[] = {
      "a{1000}{1000}",             // nested repetition beyond the engine's bound
      "\\pL{1000}",                // a program too large to compile
      "(?:(?:a{100}){100}){100}",  // repetition size
      "[[:foo:]]",                 // unknown class name
  };
  for (const std::string& p : patterns) {
    SCOPED_TRACE(p.substr(0, 40));
    RE2::Options opts;
    opts.set_log_errors(false);
    RE2 engine("^(?:" + p + ")$", opts);
    ASSERT_FALSE(engine.ok());
    Outcome o = Split("x{l=~`" + p + "`}");
    ASSERT_FALSE(o.ok);
    const std::string prefix = "cannot expand WITH expressions: invalid regexp in l=\"";
    EXPECT_EQ(o.text.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(o.text.ends_with("\": " + engine.error())) << o.text.substr(0, 300);
  }
}

// "x{l=~`<p>0`} or x{l=~`<p>1`} or ..." with n distinct patterns.
std::string DistinctRegexps(std::string_view p, size_t n) {
  return Numbered("x{l=~`" + std::string(p), "`}", " or ", n);
}

// Templates that double their argument n times: 2^n distinct patterns.
std::string DoublingPatterns(std::string_view p, int n) {
  std::string q = "with (f0(s) = x{l=~`" + std::string(p) + "` + s}";
  for (int i = 1; i <= n; ++i) {
    std::string prev = "f" + std::to_string(i - 1);
    q += ", f" + std::to_string(i) + "(s) = " + prev + "(s + \"a\") or " + prev + "(s + \"b\")";
  }
  return q + ") f" + std::to_string(n) + "(\"\")";
}

// A pattern of a dozen bytes compiles to some 70,000 program instructions:
// each distinct one a query holds is charged what it cost, so that a query
// cannot make the engine work for minutes.
TEST(Hostile, RegexpCompileWorkIsBounded) {
  const std::string budget =
      "cannot expand WITH expressions: the regular expressions of the query take more than ";
  for (const std::string& q : {DistinctRegexps("\\pL{60}", 40), DoublingPatterns("\\pL{60}", 8)}) {
    SCOPED_TRACE(q.substr(0, 80));
    Outcome o = Split(q);
    ASSERT_FALSE(o.ok);
    EXPECT_EQ(o.text.substr(0, budget.size()), budget) << o.text;
    // Within a little of the bound: the charge is per distinct pattern.
    EXPECT_TRUE(
        o.text.ends_with(std::to_string(500'000 + 500 * q.size()) + " instructions to compile"))
        << o.text;
  }
  // A pattern repeated costs once, cached or not: the same query passes
  // twice, and a few such patterns pass.
  std::string repeated = Repeat("x{l=~`\\pL{60}`} or ", 100) + "y";
  EXPECT_TRUE(Split(repeated).ok) << Split(repeated).text;
  EXPECT_TRUE(Split(repeated).ok);
  EXPECT_TRUE(Split(DistinctRegexps("\\pL{60}", 5)).ok);
}

// A thousand Unicode classes make a program of a few dozen instructions but
// cost the parser far more: 512 distinct such patterns are refused by what
// their parse costs, before most of them are parsed.
TEST(Hostile, RegexpParseWorkIsCharged) {
  std::string classes = "\\p{Greek}";
  for (int i = 1; i < 1000; ++i) classes += "|\\p{Greek}";
  std::string q = DoublingPatterns(classes, 9);
  Outcome o = Split(q);
  ASSERT_FALSE(o.ok);
  EXPECT_EQ(o.text,
            "cannot expand WITH expressions: the regular expressions of the query take "
            "more than " +
                std::to_string(500'000 + 500 * q.size()) + " instructions to compile");
  // Written out, the pattern pays for itself: its bytes raise the budget.
  EXPECT_TRUE(Split("x{l=~`" + classes + "`}").ok);
}

// One pattern may take what the engine's default options let it: a
// host-name pattern of 340,000 program instructions.
TEST(Hostile, RegexpsCompileUnderTheEnginesDefaults) {
  Outcome o = Split(R"(up{instance=~"[\\p{L}\\p{N}_.-]{1,253}"})");
  EXPECT_TRUE(o.ok) << o.text;
}

// A template that doubles its argument under "or", applied a few times to a
// long selector, writes the selector's text into every code above each
// copy: 390 bytes of query asked for a document of half a gigabyte.
TEST(Hostile, TemplateAmplifiedDocumentsAreBounded) {
  auto nested = [](int levels, std::string_view leaf) {
    return "with (f(x) = x or x) " + Repeat("f(", levels) + std::string(leaf) + Repeat(")", levels);
  };
  const std::string limit =
      "cannot expand WITH expressions: WITH templates expand to a document of more than ";
  // Escaped, "<" is six bytes: the charge is what the document holds.
  for (const std::string& leaf :
       {"x{l=\"" + Repeat("<", 320) + "\"}", "x{l=\"" + Repeat("a", 320) + "\"}"}) {
    std::string q = nested(14, leaf);
    SCOPED_TRACE(q.substr(0, 80));
    Outcome o = Split(q);
    ASSERT_FALSE(o.ok);
    EXPECT_EQ(o.text.substr(0, limit.size()), limit) << o.text.substr(0, 200);
  }
  // The same shape a few levels deep, and a long chain of a template's
  // uses, stay well within it.
  EXPECT_TRUE(Split(nested(6, "x{l=\"" + Repeat("<", 320) + "\"}")).ok);
  std::string chain = "with (t = up{job=\"api\"}) " + Repeat("t or ", 1000) + "t";
  EXPECT_TRUE(Split(chain).ok);
}

// The bound counts what the document will hold: a template used by name is
// counted once where it is placed, and operations that fold count as the
// constant they leave.
TEST(Hostile, TemplateDocumentsAreCountedAsWritten) {
  // t{k} doubles t{k-1} under "or": "with (t0 = LEAF, t1 = t0 or t0, …) tK".
  auto doubling = [](int k, std::string_view leaf) {
    std::string q = "with (t0 = " + std::string(leaf);
    for (int i = 1; i <= k; ++i) {
      q += ", t" + std::to_string(i) + " = t" + std::to_string(i - 1) + " or t" +
           std::to_string(i - 1);
    }
    return q + ") t" + std::to_string(k);
  };
  // 294 bytes that fold to 1.
  std::string folds = doubling(17, "1");
  ASSERT_EQ(folds.size(), 294u);
  Outcome o = Split(folds);
  ASSERT_TRUE(o.ok) << o.text.substr(0, 200);
  EXPECT_EQ(o.text.size(), 143u);
  EXPECT_EQ(RootCode(o.text), "1");
  // A document of 7 MB, below the bound of 17 MB for its 310 bytes.
  o = Split(doubling(12, "x{l=\"" + Repeat("a", 100) + "\"}"));
  ASSERT_TRUE(o.ok) << o.text.substr(0, 200);
  EXPECT_EQ(o.text.size(), 7'200'641u);
  // A long chain of uses that folds as a whole counts as its constant.
  o = Split("with (t = 1/3) " + Repeat("t or ", 3000) + "t");
  ASSERT_TRUE(o.ok) << o.text.substr(0, 200);
  EXPECT_EQ(RootCode(o.text), "0.3333333333333333");
}

// Distinct patterns push the process cache far past its bound while other
// threads parse queries whose regexps hit, miss and fail; no outcome may
// depend on what the cache holds at that moment.
TEST(HostileConcurrency, RegexpCacheOverflowsWhileOthersParse) {
  std::vector<std::string> queries = {
      R"(x{job=~"api|web", path!~"/v[0-9]+/.*"} > 1 or y)",
      R"(x{job=~"("} and y)",
      R"(x{l=~"a{1000}{1000}"})",
      R"(with (f(r) = x{l=~r}) f("b+") or f("[z-a]"))",
      R"(sum(rate(x{code=~"5.."}[5m])) by (job) > 0.1 unless z{env!~"dev|test"})",
  };
  for (int i = 0; i < 40; ++i) {
    queries.push_back("x{l=~\"shared" + std::to_string(i % 10) + "|q\"} > " + std::to_string(i));
  }
  std::vector<Outcome> want;
  for (const std::string& q : queries) want.push_back(Split(q));

  constexpr int kFillers = 2, kParsers = 6, kMaxRounds = 200;
  constexpr int kPatternsPerFiller = 1500;  // 1 KiB each: three times the bound in all
  const std::string padding(1000, 'p');
  std::atomic<int> fillersLeft{kFillers};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kFillers; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPatternsPerFiller; ++i) {
        std::string id = std::to_string(t) + "_" + std::to_string(i);
        bool bad = i % 10 == 0;  // failures are cached too
        Outcome o = Split("x{l=~\"" + id + padding + (bad ? "(" : "") + "\"}");
        if (o.ok == bad) wrong.fetch_add(1);
      }
      fillersLeft.fetch_sub(1);
    });
  }
  for (int t = 0; t < kParsers; ++t) {
    threads.emplace_back([&, t] {
      // At most kMaxRounds: under this read load the fillers' stores can
      // wait long for the exclusive lock.
      for (int round = 0; round < 3 || (fillersLeft.load() > 0 && round < kMaxRounds); ++round) {
        for (size_t k = 0; k < queries.size(); ++k) {
          size_t i = (k + static_cast<size_t>(t) * 7) % queries.size();
          if (!(Split(queries[i]) == want[i])) wrong.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // The fillers alone stored three times what the cache may keep.
  EXPECT_LT(RegexpCacheInstance().Len(), size_t{kFillers} * kPatternsPerFiller);
}

}  // namespace
}  // namespace promsplit

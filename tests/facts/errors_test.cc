// Rejected queries: the exact message stays, and beside it the error's
// place and a hint in plain words.
#include <gtest/gtest.h>

#include <string>

#include "export/split_query.h"
#include "facts/facts_query.h"
#include "facts/hints.h"

namespace promsplit::facts {
namespace {

constexpr size_t kNone = kNoOffset;

struct ErrorCase {
  std::string_view query;
  size_t stop;          // where the parse stopped, or kNone
  std::string_view at;  // the text of the error's place, when it has one of its own
  std::string_view hint;
};

TEST(FactsErrors, PlacesAndHints) {
  const ErrorCase cases[] = {
      {"sum(rate(x[5m])", 15, "",
       R"h(the "(" at 1:4 is never closed: the query ends before its ")")h"},
      {"x{job=\"a\"\n  # why\n", 18, "",
       R"h(the "{" at 1:2 is never closed: the query ends before its "}")h"},
      {"rate(x[5m]))", 11, "", R"h(the ")" at 1:12 closes nothing: remove it, or open it before)h"},
      {"rate(x[5m)", 9, "", R"h(the "[" at 1:7 is closed by ")" at 1:10: close it with "]")h"},
      {"a = 1", 2, "",
       R"h("=" at 1:3 compares nothing: write "==" to compare; "=" matches a label value only inside braces, as in x{job="api"})h"},
      {"rate(x[5mm])", 9, "",
       R"h("5mm" at 1:8 is not a duration: write a number and a unit (ms, s, m, h, d, w, y), with no space, such as 5m or 1h30m)h"},
      {"up offset 5 m", 12, "",
       R"h("5 m" at 1:11 is not a duration: write a number and a unit (ms, s, m, h, d, w, y), with no space, such as 5m or 1h30m)h"},
      // An unquoted value: an error of expansion, placed at its filter.
      {"x{b=\"c\", a=b}", kNone, "a=b", R"h(label values are quoted strings: write "b", not b)h"},
      {"x{a=5}", 4, "", R"h(label values are quoted strings: write "5", not 5)h"},
      {"rate(x[$__rate_interval])", 7, "",
       R"h("$__rate_interval" at 1:8 is a dashboard variable, which the dashboard replaces before the query runs: write a duration such as 5m in its place)h"},
      {"up{job=\"$job\"} > ${threshold}", 17, "",
       R"h("${threshold}" at 1:18 is a dashboard variable, which the dashboard replaces before the query runs: write the value it stands for in its place)h"},
      {"x > {{ $labels.x }}", 5, "",
       R"h("{{ ... }}" at 1:5 is alert template text, which belongs in annotations and labels, not in a query: write the value it stands for)h"},
      // A regexp that does not compile is its filter's, in the query's body
      // or in a template's definition; the hint reads the engine's error.
      {"up{job=~\"(\" , b=\"c\"}", kNone, "job=~\"(\"",
       R"h(the regular expression of the filter at 1:4 does not compile: a "(" opens a group that is never closed; a "(" itself is written \\( in double quotes, \( in backquotes)h"},
      {"with (f(m) = x{a=~\"(\"}) f(y)", kNone, "a=~\"(\"",
       R"h(the regular expression of the filter at 1:16 does not compile: a "(" opens a group that is never closed; a "(" itself is written \\( in double quotes, \( in backquotes)h"},
      {"x{a=~\"*.log\"}", kNone, "a=~\"*.log\"",
       R"h(the regular expression of the filter at 1:3 does not compile: "*", "+" or "?" follows nothing it could repeat: a regular expression is no wildcard pattern, and any text is ".*")h"},
      // A quote escaped inside the pattern does not end it in the message.
      {"x{a=~\"a\\\"(?!b)\"}", kNone, "a=~\"a\\\"(?!b)\"",
       R"h(the regular expression of the filter at 1:3 does not compile: the engine has no lookahead or lookbehind ("(?=", "(?!", "(?<="): match what must not be there with a second filter, such as l!~"...")h"},
      // Places without a hint: a string that does not decode; a template use.
      {"foo{a=\"\\q\"} or \"\\q\"", kNone, "a=\"\\q\"", ""},
      {"1 + \"\\q\"", kNone, "\"\\q\"", ""},
      {"with (f(x) = x) f(1, 2)", kNone, "f(1, 2)", ""},
      {"x > {{.Value}}", 5, "",
       R"h("{{ ... }}" at 1:5 is alert template text, which belongs in annotations and labels, not in a query: write the value it stands for)h"},
      // Nothing to say: the message is plain enough, or no rule knows it.
      {"x{{a=\"b\"}}", 2, "", ""},  // two braces, but no template
      {"sum(x) by job", 10, "", ""},
      {"up == 1 b", 8, "", ""},  // a name after a number is no mistyped duration
      // A pattern too large to compile is its filter's.
      {"x{a=~\"\\\\pL{1000}\\\\pL{1000}\\\\pL{1000}\"}", kNone,
       "a=~\"\\\\pL{1000}\\\\pL{1000}\\\\pL{1000}\"", ""},

  };
  FactsOutcome out;
  SplitOutcome plain;
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.query);
    SplitWithFacts(c.query, &out);
    SplitQuery(c.query, &plain);
    ASSERT_FALSE(out.ok);
    EXPECT_EQ(out.message, plain.message);
    EXPECT_EQ(out.stop, c.stop);
    EXPECT_EQ(out.stop, plain.offset);
    if (c.stop != kNone) {
      EXPECT_EQ(out.begin, c.stop);
      EXPECT_EQ(out.end, c.stop);
    } else if (c.at.empty()) {
      EXPECT_EQ(out.begin, kNone);
      EXPECT_EQ(out.end, kNone);
    } else {
      ASSERT_LE(out.begin, out.end);
      ASSERT_LE(out.end, c.query.size());
      EXPECT_EQ(c.query.substr(out.begin, out.end - out.begin), c.at);
    }
    EXPECT_EQ(out.hint, c.hint);
  }
}

// A limit of the library belongs to no construct, though it trips at one.
TEST(FactsErrors, LimitsHaveNoPlace) {
  std::string q = "with (f(x) = x or x) ";
  for (int i = 0; i < 14; ++i) q += "f(";
  q += "x{l=\"" + std::string(320, 'a') + "\"}" + std::string(14, ')');
  FactsOutcome out;
  SplitWithFacts(q, &out);
  ASSERT_FALSE(out.ok);
  EXPECT_NE(out.message.find("WITH templates expand to a document of more than"),
            std::string::npos);
  EXPECT_EQ(out.begin, kNone);
  EXPECT_EQ(out.end, kNone);
  EXPECT_EQ(out.hint, "");
}

// The rules read the message and the query: a bracket or "$" inside a
// string or a comment is not one.
TEST(FactsErrors, HintsLookPastStringsAndComments) {
  EXPECT_EQ(FindHint({"x{a=\"{{\"} b", "unparsed data left: \"b\"", 11}), "");
  EXPECT_EQ(FindHint({"x{a=\"$x\"} b", "unparsed data left: \"b\"", 10}), "");
  EXPECT_EQ(FindHint({"(x # )\n", "argList: ...", 7}),
            R"h(the "(" at 1:1 is never closed: the query ends before its ")")h");
  EXPECT_EQ(FindHint({"f(\"a\\\")\"", "argList: ...", 9}),
            R"h(the "(" at 1:2 is never closed: the query ends before its ")")h");
  // Places count lines from 1 and columns in characters.
  EXPECT_EQ(FindHint({"x +\n  é(y", "argList: ...", 10}),
            R"h(the "(" at 2:4 is never closed: the query ends before its ")")h");
}

}  // namespace
}  // namespace promsplit::facts

// Series selectors, label filters and the rollup suffixes (window, step,
// offset, "@"), checked through Parse.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "query/parse.h"
#include "query/tree/ast.h"

#include "parse_cases.h"

namespace promsplit {

// Success cases of this file: query, canonical text. The driver test
// re-parses every canonical text of these tables.
const CodeCases kSelectorCodeCases = {
    // Metric names and label filters.
    {"foo", "foo"},
    {"foo{}", "foo"},
    {"{}", "{}"},
    {"foo{a='b',}", "foo{a=\"b\"}"},
    {"{job=\"a\",env!~\"x.*\"}", "{job=\"a\", env!~\"x.*\"}"},
    {"{a!=\"x\", b=~\"y\", c!~\"z\", d=\"w\"}", "{a!=\"x\", b=~\"y\", c!~\"z\", d=\"w\"}"},
    {"{a!~'x.*'}", "{a!~\"x.*\"}"},
    {"foo\\-bar", "foo\\-bar"},
    {"foo:bar.baz_1{a=\"b\"}", "foo:bar.baz_1{a=\"b\"}"},
    {"{\\x41=\"b\"}", "{A=\"b\"}"},
    {"{a\\ b=\"c\"}", "{a\\ b=\"c\"}"},
    // Values: any quote kind, joined with "+", rendered in double quotes.
    {"{a=\"b\\\"c\\\\d\"}", "{a=\"b\\\"c\\\\d\"}"},
    {"{a=`x\\y`}", "{a=\"x\\\\y\"}"},
    {"{a=\"x\" + \"y\"}", "{a=\"xy\"}"},
    {"{a=\"x\" + 'y' + `z`}", "{a=\"xyz\"}"},
    {"{a=\"\"}", "{a=\"\"}"},
    {"{a=\"\\x01\\u00e9\\xff\"}", "{a=\"\\x01é\\xff\"}"},
    // Only a first, positive, non-regexp __name__ filter is the name.
    {"{__name__=\"foo\"}", "foo"},
    {"{__name__=\"foo\", a=\"b\"}", "foo{a=\"b\"}"},
    {"{a=\"b\", __name__=\"foo\"}", "{a=\"b\", __name__=\"foo\"}"},
    {"{__name__!=\"foo\"}", "{__name__!=\"foo\"}"},
    {"{__name__=~\"foo\"}", "{__name__=~\"foo\"}"},
    {"foo{__name__=\"bar\"}", "foo{__name__=\"bar\"}"},
    {"{__name__=\"a-b\"}", "a\\-b"},
    // Repeated filters: dropped when label, operator and value agree.
    {"foo{a=\"b\", a=\"b\", a!=\"b\"}", "foo{a=\"b\", a!=\"b\"}"},
    {"foo{a=~\"x\", a=~\"x\", a=\"x\"}", "foo{a=~\"x\", a=\"x\"}"},
    {"{__name__=\"foo\", __name__=\"foo\"}", "foo"},
    {"foo{__name__=\"foo\"}", "foo"},
    // Past a few filters the repeats go all the same, wherever they stand.
    {"foo{a=\"1\", b=\"1\", c=\"1\", d=\"1\", e=\"1\", f=\"1\", g=\"1\", a=\"1\", h=\"1\", "
     "b=\"1\", i=\"1\", h=\"1\", foo=\"1\"}",
     "foo{a=\"1\", b=\"1\", c=\"1\", d=\"1\", e=\"1\", f=\"1\", g=\"1\", h=\"1\", i=\"1\", "
     "foo=\"1\"}"},
    // Window and step.
    {"x[5m]", "x[5m]"},
    {"x[5m:]", "x[5m:]"},
    {"x[:]", "x[:]"},
    {"x[:1m]", "x[:1m]"},
    {"x[: 1m]", "x[:1m]"},
    {"x[5m:1m]", "x[5m:1m]"},
    {"x[5m : 1m]", "x[5m:1m]"},
    {"x[1h-5m]", "x[1h-5m]"},
    {"x[1.5h]", "x[1.5h]"},
    {"x[300]", "x[300]"},
    {"x[0x10:1.5]", "x[0x10:1.5]"},
    {"x[1ms:1y]", "x[1ms:1y]"},
    // offset and "@" in either order, after the brackets.
    {"x[5m] offset 1h @ 100", "x[5m] offset 1h @ 100"},
    {"x[5m] @ 100 offset 1h", "x[5m] offset 1h @ 100"},
    {"x[5m:1m] offset 2w @ 3i", "x[5m:1m] offset 2w @ 3i"},
    {"x OFFSET -5m", "x offset -5m"},
    {"x offset - 5m", "x offset -5m"},
    {"x offset 300", "x offset 300"},
    {"x offset 1.5", "x offset 1.5"},
    {"x offset 0x10", "x offset 0x10"},
    {"x offset 1h30m", "x offset 1h30m"},
    {"x offset -1h-30m", "x offset -1h-30m"},
    {"x @ 1 offset -5m", "x offset -5m @ 1"},
    // The "@" operand: one operand without rollup suffix, folded.
    {"x @ end()", "x @ end()"},
    {"x @ start()", "x @ start()"},
    {"x @ -1", "x @ -1"},
    {"x @ +1", "x @ 1"},
    {"x @ (1 + 2)", "x @ 3"},
    {"x[5m] @ (2 * 3)", "x[5m] @ 6"},
    {"x @ 5m", "x @ 5m"},
    {"x @ - 5m", "x @ (0 - 5m)"},
    {"x @ \"a\"", "x @ \"a\""},
    {"x @ foo{a=\"b\"}", "x @ foo{a=\"b\"}"},
    {"x @ ()", "x @ ()"},
    {"x @ (a, b)", "x @ (a, b)"},
    {"x @ (a + b)", "x @ (a + b)"},
    // Suffixes after any operand; inner rollups and binary operations and
    // aggregates with a modifier keep their parentheses.
    {"rate(x[5m])[1h:5m]", "rate(x[5m])[1h:5m]"},
    {"(a + b)[5m]", "(a + b)[5m]"},
    {"(x)[5m:]", "x[5m:]"},
    {"(x[5m])[1h]", "(x[5m])[1h]"},
    {"(x offset 5m)[1h]", "(x offset 5m)[1h]"},
    {"(sum(x) by (a))[5m:]", "(sum(x) by (a))[5m:]"},
    {"sum(x)[5m:]", "sum(x)[5m:]"},
    {"\"s\"[5m]", "\"s\"[5m]"},
    {"1[5m]", "1[5m]"},
    {"5m[1h]", "5m[1h]"},
    {"x[5m] + y offset 1h", "x[5m] + y offset 1h"},
};

namespace {

// Each pair in kSelectorCodeCases goes through ExpectCanonicalTexts. A new selector form is
// covered by adding a pair to that table, not by writing a new test here.
TEST(ParseSelector, CanonicalText) {
  ExpectCanonicalTexts(kSelectorCodeCases);
}

// Each case pairs a query with its expected message. The message names the grammar rule that
// rejected the input ("labelFilterExpr", "labelFilters", "duration", "windowAndStep"), then the
// bad token, the tokens wanted and the input left. Messages starting with "cannot expand WITH
// expressions" come from the later expansion step instead. For example, "{a}" parses, but the bare
// name a has no template value.
TEST(ParseSelector, Errors) {
  // The R"x( ... )x" delimiter lets a message hold the sequence )" without ending the literal
  // early, as in the case whose unexpected token is ")".
  const ErrorCase cases[] = {
      // Brace lists and filters.
      {"foo{,}", R"x(labelFilterExpr: unexpected token ","; want "ident"; unparsed data: ",}")x"},
      {"{,a=\"b\"}",
       R"x(labelFilterExpr: unexpected token ","; want "ident"; unparsed data: ",a=\"b\"}")x"},
      {"foo{a='b',,}",
       R"x(labelFilterExpr: unexpected token ","; want "ident"; unparsed data: ",}")x"},
      {"{\"a\"=\"b\"}",
       R"x(labelFilterExpr: unexpected token "\"a\""; want "ident"; unparsed data: "\"a\"=\"b\"}")x"},
      {"foo{a", R"x(labelFilterExpr: unexpected token ""; want "=", "!=", "=~", "!~", ",", "}"; )x"
                R"x(unparsed data: "")x"},
      {"foo{a ==\"b\"}",
       R"x(labelFilterExpr: unexpected token "=="; want "=", "!=", "=~", "!~", ",", "}"; )x"
       R"x(unparsed data: "==\"b\"}")x"},
      {"foo{a='b' c='d'}",
       R"x(labelFilters: unexpected token "c"; want ",", "}"; unparsed data: "c='d'}")x"},
      {"foo{a=\"b\"", R"x(labelFilters: unexpected token ""; want ",", "}"; unparsed data: "")x"},
      {"foo{a=\"b\")",
       R"x(labelFilters: unexpected token ")"; want ",", "}"; unparsed data: ")")x"},
      {"{a=5}", R"x(StringExpr: unexpected token "5"; want "string"; unparsed data: "5}")x"},
      {"foo{a=}", R"x(StringExpr: unexpected token "}"; want "string"; unparsed data: "}")x"},
      {"foo{a=~}", R"x(StringExpr: unexpected token "}"; want "string"; unparsed data: "}")x"},
      {"foo{a=\"b\"}{c=\"d\"}", R"x(unparsed data left: "{c=\"d\"}")x"},
      // Bare names and identifier values stand for templates.
      {"{a}", R"x(cannot expand WITH expressions: missing "a" value inside "{}")x"},
      {"{a, b='c'}", R"x(cannot expand WITH expressions: missing "a" value inside "{}")x"},
      {"{a=b}", R"x(cannot expand WITH expressions: missing "b" value inside StringExpr)x"},
      // Window and step.
      {"x[]", R"x(duration: unexpected token "]"; want "duration"; unparsed data: "]")x"},
      {"x[Inf]", R"x(duration: unexpected token "Inf"; want "duration"; unparsed data: "Inf]")x"},
      {"x[5m:step]",
       R"x(duration: unexpected token "step"; want "duration"; unparsed data: "step]")x"},
      {"x[5m::]", R"x(duration: unexpected token ":"; want "duration"; unparsed data: ":]")x"},
      {"x[-5m]", R"x(duration: unexpected token "-"; want "duration"; unparsed data: "-5m]")x"},
      {"x[5m:1m-30s]",
       R"x(windowAndStep: unexpected token "-"; want "]"; unparsed data: "-30s]")x"},
      {"x[5M]", R"x(windowAndStep: unexpected token "M"; want "]"; unparsed data: "M]")x"},
      {"x[5m", R"x(windowAndStep: unexpected token ""; want "]"; unparsed data: "")x"},
      {"x[5m:1m", R"x(windowAndStep: unexpected token ""; want "]"; unparsed data: "")x"},
      {"x[5m 1m]", R"x(windowAndStep: unexpected token "1m"; want "]"; unparsed data: "1m]")x"},
      // Offsets.
      {"x offset", R"x(duration: unexpected token ""; want "duration"; unparsed data: "")x"},
      {"x offset -", R"x(duration: unexpected token ""; want "duration"; unparsed data: "")x"},
      {"x offset inf",
       R"x(duration: unexpected token "inf"; want "duration"; unparsed data: "inf")x"},
      {"x offset foo",
       R"x(duration: unexpected token "foo"; want "duration"; unparsed data: "foo")x"},
      {"x offset - - 5m",
       R"x(duration: unexpected token "-"; want "duration"; unparsed data: "- 5m")x"},
      // One offset, one "@", brackets first.
      {"x offset 5m offset 1h", R"x(unparsed data left: "offset 1h")x"},
      {"x offset 5m @ 1 offset 1h", R"x(unparsed data left: "offset 1h")x"},
      {"x @ 100 offset 1h @ 200", R"x(duplicate `@` token; unparsed data: "@ 200")x"},
      {"x @ 1 @ 2", R"x(duplicate `@` token; unparsed data: "@ 2")x"},
      {"x[5m] @ 1 @ 2", R"x(duplicate `@` token; unparsed data: "@ 2")x"},
      {"x @ 1 [5m]", R"x(unparsed data left: "[5m]")x"},
      {"x offset 5m [1m]", R"x(unparsed data left: "[1m]")x"},
      {"x[5m:][1h]", R"x(unparsed data left: "[1h]")x"},
      {"x @ y[5m]", R"x(unparsed data left: "[5m]")x"},
      // The "@" operand.
      {"x @",
       R"x(cannot parse `@` expresion: singleExpr: unexpected token ""; want "(", "{", "-", "+"; )x"
       R"x(unparsed data: "")x"},
      {"x @ )",
       R"x(cannot parse `@` expresion: singleExpr: unexpected token ")"; want "(", "{", "-", "+"; )x"
       R"x(unparsed data: ")")x"},
      {"x @ [5m]",
       R"x(cannot parse `@` expresion: singleExpr: unexpected token "["; want "(", "{", "-", "+"; )x"
       R"x(unparsed data: "[5m]")x"},
      {"x @ f(", R"x(cannot parse `@` expresion: singleExpr: unexpected token ""; )x"
                 R"x(want "(", "{", "-", "+"; unparsed data: "")x"},
      {"x @ 1e400", R"x(cannot parse `@` expresion: positiveNumberExpr: cannot parse "1e400": )x"
                    R"x(parsing "1e400": value out of range; unparsed data: "1e400")x"},
  };
  // The whole table is handed to the shared checker in one call, so a failing case is identified
  // by its query, not by a separate test name.
  ExpectErrors(cases);
}

// A regular-expression filter is compiled anchored at expansion; the
// engine's own message follows the colon.
TEST(ParseSelector, InvalidRegexp) {
  // These are prefixes, not whole messages, because the regexp engine's reason follows the colon
  // and is not fixed here. The value shown is the joined, unescaped text: "x" + "(" shows as
  // a="x(", and the label a\-b shows as a-b.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{a=~'('}", R"x(cannot expand WITH expressions: invalid regexp in a="(": )x"},
      {"foo{a!~\"x(\"}", R"x(cannot expand WITH expressions: invalid regexp in a="x(": )x"},
      {"{a=~\"x\" + \"(\"}", R"x(cannot expand WITH expressions: invalid regexp in a="x(": )x"},
      {"{a=~\"a{1001}\"}", R"x(cannot expand WITH expressions: invalid regexp in a="a{1001}": )x"},
      {"{a\\-b=~\"[\"}", R"x(cannot expand WITH expressions: invalid regexp in a-b="[": )x"},
      {"{a=~\"\\\\\"}", R"x(cannot expand WITH expressions: invalid regexp in a="\\": )x"},
  };
  for (const auto& [query, prefix] : cases) {
    SCOPED_TRACE(query);
    // A fresh Arena per case keeps the nodes of one query apart from the next.
    Arena arena;
    Result<Expr*> e = Parse(query, arena);
    // The streamed ToString(*e) is evaluated only when the assertion fails, that is when Parse
    // unexpectedly succeeded. In that case e holds a tree to print.
    ASSERT_FALSE(e.ok()) << ToString(*e);
    std::string_view msg = e.status().message();
    EXPECT_TRUE(msg.starts_with(prefix)) << msg;
    // A bare prefix match would also accept a message cut right after the colon. This check
    // requires the engine's reason to be present.
    EXPECT_GT(msg.size(), prefix.size()) << "the engine's reason follows";
  }
  // Valid patterns pass, negative or not. "x)|(y" alone does not compile,
  // but it does inside the anchoring "^(?:" ... ")$".
  for (std::string_view q :
       {"{a=~\"x.*|y\"}", "{a!~\"(a|b)+\"}", "{a=~\"\"}", "{a=~\"[(]\"}", "{a=~\"x)|(y\"}"}) {
    SCOPED_TRACE(q);
    Arena arena;
    Result<Expr*> e = Parse(q, arena);
    // On failure the status message is printed, so a rejected valid pattern shows the engine's
    // reason.
    EXPECT_TRUE(e.ok()) << e.status().message();
  }
}

// IsNegative and IsRegexp together encode the operator: "=" is (false, false), "!=" (true, false),
// "=~" (false, true) and "!~" (true, true). FilterFields uses all four on labels b, c, d and a.
void ExpectFilter(const LabelFilter& lf, std::string_view label, std::string_view value,
                  bool negative, bool regexp) {
  EXPECT_EQ(lf.Label(), label);
  EXPECT_EQ(lf.Value(), value);
  EXPECT_EQ(lf.IsNegative, negative);
  EXPECT_EQ(lf.IsRegexp, regexp);
}

// These checks cover the stored filter list, which differs from the rendered text: a metric name
// is kept as a leading positive, non-regexp __name__ filter.
TEST(ParseSelector, FilterFields) {
  Arena arena;
  for (std::string_view q : {"foo", "foo{}"}) {
    SCOPED_TRACE(q);
    auto* me = As<MetricExpr>(MustParse(q, arena));
    ASSERT_NE(me, nullptr);
    // "foo" and "foo{}" both store exactly one filter, the name filter. The empty braces add
    // nothing.
    ASSERT_EQ(me->LabelFilters().size(), 1u);
    ExpectFilter(me->LabelFilters()[0], "__name__", "foo", false, false);
    EXPECT_FALSE(me->isUnexpanded());
  }

  // "{}" stores no filter at all, not even an empty name filter.
  auto* me = As<MetricExpr>(MustParse("{}", arena));
  ASSERT_NE(me, nullptr);
  EXPECT_TRUE(me->LabelFilters().empty());

  // The escape is removed in the stored value: "foo\-bar" stores foo-bar. The canonical text adds
  // the backslash back, as the selector table shows.
  me = As<MetricExpr>(MustParse("foo\\-bar", arena));
  ASSERT_NE(me, nullptr);
  ASSERT_EQ(me->LabelFilters().size(), 1u);
  EXPECT_EQ(me->LabelFilters()[0].Value(), "foo-bar");

  // Five braced filters plus the name make six. The label \x65 decodes to e, and the quote kind of
  // each value (', `, ") leaves no trace in the stored value.
  me = As<MetricExpr>(MustParse("m{a=\"1\", b!=\"2\", c=~\"3\", d!~'4', \\x65=`5`}", arena));
  ASSERT_NE(me, nullptr);
  ASSERT_EQ(me->LabelFilters().size(), 6u);
  ExpectFilter(me->LabelFilters()[0], "__name__", "m", false, false);
  ExpectFilter(me->LabelFilters()[1], "a", "1", false, false);
  ExpectFilter(me->LabelFilters()[2], "b", "2", true, false);
  ExpectFilter(me->LabelFilters()[3], "c", "3", false, true);
  ExpectFilter(me->LabelFilters()[4], "d", "4", true, true);
  ExpectFilter(me->LabelFilters()[5], "e", "5", false, false);
}

// A text of 4 GiB or more keeps a size of 4 GiB - 1 (still too large for a
// document), never its size modulo 2^32. The views are never read.
TEST(ParseSelector, TextSizesPast32BitsAreCut) {
  // A one-byte array stands behind views that claim to be far longer. For (1 << 32) + 5, a size
  // taken modulo 2^32 would be 5. The expected size is UINT32_MAX, 4294967295.
  const char bytes[] = "v";
  for (size_t size : {size_t{UINT32_MAX}, size_t{1} << 32, (size_t{1} << 32) + 5}) {
    SCOPED_TRACE(size);
    std::string_view huge(bytes, size);
    // Both ways of storing a value are checked: the LabelFilter constructor directly, and
    // SetMetricName, whose value lands in filter 0.
    LabelFilter lf("l", huge, false, false);
    EXPECT_EQ(lf.Value().size(), size_t{UINT32_MAX});
    MetricExpr me;
    me.SetMetricName(huge, false);
    EXPECT_EQ(me.LabelFilters()[0].Value().size(), size_t{UINT32_MAX});
  }
}

// Expected parts of a RollupExpr, each as text.
struct RollupWant {
  std::string_view window, step, offset, at;  // "" when absent
  // True when a colon has no step after it, as in "x[5m:]" and "x[:]", but not in "x[:1m]".
  bool inheritStep;
};

// Parses the query, requires a RollupExpr over the selector x, and compares each part to want.
void ExpectRollup(std::string_view query, const RollupWant& want) {
  SCOPED_TRACE(query);
  Arena arena;
  auto* re = As<RollupExpr>(MustParse(query, arena));
  ASSERT_NE(re, nullptr);
  EXPECT_EQ(ToString(re->Expr), "x");
  // A null duration maps to "", so an absent part and empty text look alike. That is acceptable
  // because an empty duration is a parse error ("x[]").
  auto text = [](const DurationExpr* d) { return d ? std::string(d->s) : std::string(); };
  // Durations are compared by their source text s, not by a value. A spelling such as "300" or
  // "1h30m" therefore stays visible.
  EXPECT_EQ(text(re->Window), want.window);
  EXPECT_EQ(text(re->Step), want.step);
  EXPECT_EQ(text(re->Offset), want.offset);
  // At may be any expression, not only a duration, so it is compared through its rendering.
  EXPECT_EQ(re->At ? ToString(re->At) : std::string(), want.at);
  EXPECT_EQ(re->InheritStep, want.inheritStep);
}

TEST(ParseSelector, RollupFields) {
  ExpectRollup("x[5m]", {"5m", "", "", "", false});
  // The trailing colon sets InheritStep but leaves Step null.
  ExpectRollup("x[5m:]", {"5m", "", "", "", true});
  ExpectRollup("x[:]", {"", "", "", "", true});
  ExpectRollup("x[:1m]", {"", "1m", "", "", false});
  ExpectRollup("x[5m : 1m]", {"5m", "1m", "", "", false});
  // A unit-less number inside the brackets is stored as a duration with text "300", not as a
  // NumberExpr.
  ExpectRollup("x[300]", {"300", "", "", "", false});
  ExpectRollup("x OFFSET -5m", {"", "", "-5m", "", false});
  // The sign and the duration join into one text even with a space between them: "- 5m" is stored
  // as "-5m".
  ExpectRollup("x offset - 5m", {"", "", "-5m", "", false});
  ExpectRollup("x offset 300", {"", "", "300", "", false});
  // Both suffix orders fill the same fields, which is why the canonical text can always put offset
  // before "@".
  ExpectRollup("x[5m] offset 1h @ 100", {"5m", "", "1h", "100", false});
  ExpectRollup("x[5m] @ 100 offset 1h", {"5m", "", "1h", "100", false});
  ExpectRollup("x @ end()", {"", "", "", "end()", false});

  Arena arena;
  // The "@" operand keeps its node type. Here it is a call, not a number folded from it.
  auto* re = As<RollupExpr>(MustParse("x @ end()", arena));
  ASSERT_NE(re, nullptr);
  EXPECT_TRUE(Is<FuncExpr>(re->At));
  // A suffix after parentheses applies to the whole inner expression, so Expr is the binary
  // operation itself.
  re = As<RollupExpr>(MustParse("(a + b)[5m]", arena));
  ASSERT_NE(re, nullptr);
  EXPECT_TRUE(Is<BinaryOpExpr>(re->Expr));
  // An inner rollup inside the call does not merge with the outer one. The outer Expr is the call.
  re = As<RollupExpr>(MustParse("rate(x[5m])[1h:5m]", arena));
  ASSERT_NE(re, nullptr);
  EXPECT_TRUE(Is<FuncExpr>(re->Expr));
}

}  // namespace
}  // namespace promsplit

// WITH blocks and their expansion: definitions and their messages, scoping,
// substitution into selectors, strings and modifier lists, and the built-in
// templates.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "query/parse.h"
#include "query/tree/ast.h"

#include "parse_cases.h"

namespace promsplit {

// Success cases of this file: query, canonical text. The driver test
// re-parses every canonical text of these tables.
const CodeCases kWithCodeCases = {
    // Blocks.
    {"WITH () x", "x"},
    {"WITH (a = 1,) a", "1"},
    {"with (a = 1) a", "1"},
    {"With (a = 1) a", "1"},
    {"with(x=1)x", "1"},
    {"WITH (x = 1) WITH (x = 2) x", "2"},
    {"WITH (x = 1) (WITH (x = 2) x) + x", "3"},
    {"WITH (x = 1) WITH (y = x) y", "1"},
    {"WITH (x = 2) x + WITH (x = 3) x", "5"},
    {"f(WITH (x = 1) x, 2)", "f(1, 2)"},
    {"WITH (x = 5) x", "5"},
    {"WITH (a = 1, b = a + a) b * b", "4"},
    // Parameters: "f()" and "f" define alike; counts must match.
    {"WITH (f() = 1) f()", "1"},
    {"WITH (f = 1) f()", "1"},
    {"WITH (f() = 1) f", "1"},
    {"WITH (f(a,) = a) f(1)", "1"},
    {"WITH (f(a, b) = a + b) f(1, 2)", "3"},
    {"WITH (f(a, b) = a - b) f(y, z)", "y - z"},
    {"WITH (f(y, z) = y + z) f(z, y)", "z + y"},
    {"WITH (f(y) = y) f(y)", "y"},
    {"WITH (f(x) = x) f(f(1))", "1"},
    {"WITH (f(x) = f(x)) f(1)", "f(1)"},
    {"WITH (f(x) = g(x)) f(1)", "g(1)"},
    {"WITH (f(x) = x) f", "f"},
    {"WITH (x(a) = a) x + 1", "x + 1"},
    {"WITH (f(x) = x) f((a, b))", "(a, b)"},
    {"WITH (f(x) = x) f(())", "()"},
    // Substituted bodies keep their grouping.
    {"WITH (x = a + b) x * c", "(a + b) * c"},
    {"WITH (x = a + b) c - x", "c - (a + b)"},
    {"WITH (x = 2 + 3) x * 4", "20"},
    {"WITH (f(x) = -x) f(2) ^ 2", "4"},
    {"WITH (f(a) = 10 - a) f(3 - 1)", "8"},
    {"WITH (x = 1) -x", "-1"},
    // Scoping: a body sees earlier definitions and its parameters only.
    {"WITH (a = b, b = 1) a", "b"},
    {"WITH (b = 1, a = b) a", "1"},
    {"WITH (a = a + 1) a", "a + 1"},
    {"WITH (b = c, a = b, c = 1) a", "c"},
    {"WITH (f(x) = x + y, y = 1) f(2)", "2 + y"},
    {"WITH (y = 1, f(x) = x + y) f(2)", "3"},
    // Any name may be a template, also function and aggregate names.
    {"WITH (rate(x) = x * 2) rate(foo)", "foo * 2"},
    {"WITH (sum(x) = x) sum(foo) by (bar)", "foo"},
    {"WITH (sum(x) = x) sum by (a) (foo) limit 3", "foo"},
    {"WITH (f(x) = x) f(foo) keep_metric_names", "foo"},
    {"WITH (x = 1) sum(x)", "sum(1)"},
    {"WITH (x = 1) f(x, y)", "f(1, y)"},
    {"WITH (x = 1) (x, x)", "(1, 1)"},
    // Templates in place of a metric name.
    {"WITH (f = foo) f{a=\"b\"}", "foo{a=\"b\"}"},
    {"WITH (f = foo{x=\"y\"}) f{a=\"b\"}", "foo{x=\"y\", a=\"b\"}"},
    {"WITH (f = foo{a=\"b\"}) f{a=\"b\"}", "foo{a=\"b\"}"},
    {"WITH (f = foo[5m]) f{a=\"b\"}", "foo{a=\"b\"}[5m]"},
    {"WITH (x = foo[5m]) x{a=\"b\"}[1m]", "(foo{a=\"b\"}[5m])[1m]"},
    {"WITH (x = foo offset 5m) x{a=\"b\"}", "foo{a=\"b\"} offset 5m"},
    {"WITH (x = foo @ 1) x{a=\"b\"}", "foo{a=\"b\"} @ 1"},
    {"WITH (f = rate(foo[5m])) f", "rate(foo[5m])"},
    {"WITH (x = foo) x[5m]", "foo[5m]"},
    {"WITH (x = foo[5m]) x", "foo[5m]"},
    {"WITH (x = 1) x[5m]", "1[5m]"},
    {"WITH (x = rate(y[5m])) x[1h:]", "rate(y[5m])[1h:]"},
    {"WITH (x = y) x offset 5m", "y offset 5m"},
    {"WITH (f(a) = a) f(y)[5m]", "y[5m]"},
    {"WITH (x = 2) y @ x", "y @ 2"},
    {"WITH (x = (a, b)) x[5m]", "(a, b)[5m]"},
    {"WITH (f(x) = x) f{a=\"b\"}", "f{a=\"b\"}"},
    {"WITH (x = foo) {__name__=\"x\"}", "foo"},
    {"WITH (x = foo{a=\"b\"}) {__name__=\"x\", c=\"d\"}", "foo{a=\"b\", c=\"d\"}"},
    {"WITH (x = foo) {__name__=~\"x\"}", "{__name__=~\"x\"}"},
    {"WITH (x = foo) {a=\"b\", __name__=\"x\"}", "{a=\"b\", __name__=\"x\"}"},
    {"WITH (x = foo) x{a=\"b\", a=\"b\"}", "foo{a=\"b\"}"},
    {"WITH (f(x) = rate(x)) f(foo{a=\"b\"}[5m])", "rate(foo{a=\"b\"}[5m])"},
    // Templates of filters inside braces.
    {"WITH (lf = {a=\"b\"}) foo{lf, c=\"d\"}", "foo{a=\"b\", c=\"d\"}"},
    {"WITH (lf = {a=\"b\"}) foo{lf, a=\"b\"}", "foo{a=\"b\"}"},
    {"WITH (x = {a=\"b\", c=\"d\"}) foo{e=\"f\", x}", "foo{e=\"f\", a=\"b\", c=\"d\"}"},
    {"WITH (x = {}) foo{x}", "foo"},
    {"WITH (x = {a=\"b\"}) x", "{a=\"b\"}"},
    // String templates.
    {"WITH (s = \"b\") foo{a=s}", "foo{a=\"b\"}"},
    {"WITH (s = \"b\") foo{a=\"x\" + s}", "foo{a=\"xb\"}"},
    {"WITH (x = \"a\", y = x + \"b\") foo{l=y}", "foo{l=\"ab\"}"},
    {"WITH (x = \"a\") foo{l=x + x}", "foo{l=\"aa\"}"},
    {"WITH (x = `a`) {l=x}", "{l=\"a\"}"},
    {"WITH (x = \"a\") x + \"b\"", "\"ab\""},
    {"WITH (x = \"a\") x + x + x", "\"aaa\""},
    {"WITH (x = \"a\") x + on(y) x", "\"aa\""},
    {"WITH (x = \"a\") x - x", "\"a\" - \"a\""},
    {"WITH (f(a) = a + \"b\") f(\"x\")", "\"xb\""},
    {"WITH (x = 's') x", "\"s\""},
    // Modifier lists: parameters bound to names or lists of names.
    {"WITH (f(x) = sum(foo) by (x)) f(job)", "sum(foo) by (job)"},
    {"WITH (f(x) = sum(foo) by (x)) f((job, instance))", "sum(foo) by (job, instance)"},
    {"WITH (f(x) = sum(foo) by (x)) f((a))", "sum(foo) by (a)"},
    {"WITH (f(x) = sum(foo) by (x)) f(())", "sum(foo) by ()"},
    {"WITH (f(x) = sum(foo) by (x, x)) f(job)", "sum(foo) by (job)"},
    {"WITH (f(x, y) = sum(foo) by (x, y)) f(job, job)", "sum(foo) by (job)"},
    {"WITH (f(x) = sum(foo) by (a, x)) f((b, a))", "sum(foo) by (a, b)"},
    {"WITH (f(x) = a + on(x) group_left(x) b) f(job)", "a + on (job) group_left (job) b"},
    {"WITH (f(x) = a * ignoring(x) b) f((c, d))", "a * ignoring (c, d) b"},
    {"WITH (f(a) = a) sum(x) by (f)", "sum(x) by (f)"},
    {"sum(x) by (alias)", "sum(x) by (alias)"},
    {"sum(foo) by (a, b, a)", "sum(foo) by (a, b)"},
    {"foo + on(a, a) bar", "foo + on (a) bar"},
    {"a * on(x) group_left(y, y, z) b", "a * on (x) group_left (y, z) b"},
    // Built-in templates: in scope everywhere, hidden by a query's own.
    {"alias(foo, \"bar\")", "label_set(foo, \"__name__\", \"bar\")"},
    {"median_over_time(foo[5m])", "quantile_over_time(0.5, foo[5m])"},
    {"range_median(foo)", "range_quantile(0.5, foo)"},
    {"ru(free, max)", "(clamp_min(max - clamp_min(free, 0), 0) / clamp_min(max, 0)) * 100"},
    {"ttf(x)",
     "smooth_exponential(clamp_max(clamp_max(0 - x, 0) / clamp_max(deriv_fast(x), 0), "
     "3.1536e+07), clamp_max(step() / 300, 1))"},
    {"ru(a + b, 1)", "(clamp_min(1 - clamp_min(a + b, 0), 0) / clamp_min(1, 0)) * 100"},
    {"WITH (alias = 5) alias", "5"},
    {"WITH (q = 1) range_median(foo)", "range_quantile(0.5, foo)"},
    {"WITH (label_set(a, b, c) = 1) alias(foo, \"bar\")", "label_set(foo, \"__name__\", \"bar\")"},
    {"alias", "alias"},
    {"ru", "ru"},
    {"ru{a=\"b\"}", "ru{a=\"b\"}"},
    {"median_over_time(foo[5m]) keep_metric_names", "quantile_over_time(0.5, foo[5m])"},
    {"WITH (x = alias(y, \"z\")) x", "label_set(y, \"__name__\", \"z\")"},
};

namespace {

// Each row of kWithCodeCases pairs a query with the text it must render as once its WITH blocks
// are expanded and constants folded. For example, "WITH (a = 1, b = a + a) b * b" becomes 2 * 2
// and renders as "4". The comparison itself is done by ExpectCanonicalTexts from parse_cases.h.
TEST(With, CanonicalText) {
  // The table is declared outside the anonymous namespace, so the name can be linked from other
  // files of the test program.
  ExpectCanonicalTexts(kWithCodeCases);
}

// These queries fail while the block is still being read, before any expansion starts. Each
// message names the parse step that failed and the tokens it wanted, and ends with the input not
// yet consumed. For example, in "WITH (x = 1 y = 2) x" the body "1" is followed by "y" instead of
// "," or ")", so withExpr reports "y = 2) x" as unparsed.
TEST(With, DefinitionErrors) {
  // ErrorCase pairs a query with the exact message it should produce. None of these expected
  // messages carries the "cannot expand WITH expressions: " prefix that ExpansionErrors strips.
  const ErrorCase cases[] = {
      {"WITH (a = 1,, b = 2) a",
       R"x(withArgExpr: unexpected token ","; want "ident"; unparsed data: ", b = 2) a")x"},
      {"WITH (,) a", R"x(withArgExpr: unexpected token ","; want "ident"; unparsed data: ",) a")x"},
      {"WITH (\"a\" = 1) a",
       R"x(withArgExpr: unexpected token "\"a\""; want "ident"; unparsed data: "\"a\" = 1) a")x"},
      {"WITH (", R"x(withArgExpr: unexpected token ""; want "ident"; unparsed data: "")x"},
      {"WITH (f(a, b, a) = a) f(1, 2, 3)",
       R"x(withArgExpr: duplicate func arg found in "f": "a"; unparsed data: "= a) f(1, 2, 3)")x"},
      {"WITH (f(a b) = a) f(1)",
       R"x(withArgExpr: cannot parse args for "f": identList: unexpected token "b"; )x"
       R"x(want ",", ")"; unparsed data: "b) = a) f(1)")x"},
      {"WITH (f(1) = 1) f(1)",
       R"x(withArgExpr: cannot parse args for "f": identList: unexpected token "1"; )x"
       R"x(want "ident"; unparsed data: "1) = 1) f(1)")x"},
      {"WITH (x) x", R"x(withArgExpr: unexpected token ")"; want "="; unparsed data: ") x")x"},
      {"WITH (x 1) x", R"x(withArgExpr: unexpected token "1"; want "="; unparsed data: "1) x")x"},
      {"WITH (foo{a=\"b\"} = 1) x",
       R"x(withArgExpr: unexpected token "{"; want "="; unparsed data: "{a=\"b\"} = 1) x")x"},
      {"WITH (x = ) x", R"x(withArgExpr: cannot parse "x": singleExpr: unexpected token ")"; )x"
                        R"x(want "(", "{", "-", "+"; unparsed data: ") x")x"},
      {"WITH (a\\-b = (1 x) y",
       R"x(withArgExpr: cannot parse "a-b": parensExpr: unexpected token "x"; )x"
       R"x(want "," or ")"; unparsed data: "x) y")x"},
      {"WITH (x = 1", R"x(withExpr: unexpected token ""; want ",", ")"; unparsed data: "")x"},
      {"WITH (x = 1 y = 2) x",
       R"x(withExpr: unexpected token "y"; want ",", ")"; unparsed data: "y = 2) x")x"},
      {"WITH (x = 1)",
       R"x(singleExpr: unexpected token ""; want "(", "{", "-", "+"; unparsed data: "")x"},
      {"WITH x", R"x(unparsed data left: "x")x"},
      // Names repeated within one block; bodies as parsed (a selector not
      // yet expanded has no resolved filters and shows as "{}").
      {"WITH (x = 1, x = 2) x",
       R"x(duplicate `with` arg name for: x = 2; previous one: x = 1; unparsed data: ") x")x"},
      {"WITH (x = 1, y = 2, x = 3,) x",
       R"x(duplicate `with` arg name for: x = 3; previous one: x = 1; unparsed data: ") x")x"},
      {"WITH (f(a) = a, f(b) = b + 1) x",
       R"x(duplicate `with` arg name for: f(b) = {} + 1; previous one: f(a) = {}; )x"
       R"x(unparsed data: ") x")x"},
      {"WITH (a\\-b = 1, a\\-b = 2) x",
       R"x(duplicate `with` arg name for: a\-b = 2; previous one: a\-b = 1; unparsed data: ") x")x"},
      // Nothing is expanded or folded yet: strings show their empty value,
      // WITH blocks their definitions separated by "," alone, parameters
      // likewise.
      {"WITH (x = \"a\", x = \"b\") 1",
       R"x(duplicate `with` arg name for: x = ""; previous one: x = ""; unparsed data: ") 1")x"},
      {"WITH (x = 1, x = WITH (y = 2, z = 3) y) x",
       R"x(duplicate `with` arg name for: x = WITH (y = 2,z = 3) {}; previous one: x = 1; )x"
       R"x(unparsed data: ") x")x"},
      {"WITH (f(a, b) = 1, f = 2) 1",
       R"x(duplicate `with` arg name for: f = 2; previous one: f(a,b) = 1; unparsed data: ") 1")x"},
      {"WITH (x = 1, x = 1 + 2 * -3) 1",
       R"x(duplicate `with` arg name for: x = 1 + (2 * (0 - 3)); previous one: x = 1; )x"
       R"x(unparsed data: ") 1")x"},
      {"WITH (x = 1, x = foo{a=\"b\"}[5m] offset 1h) 1",
       R"x(duplicate `with` arg name for: x = {}[5m] offset 1h; previous one: x = 1; )x"
       R"x(unparsed data: ") 1")x"},
      {"WITH (x = 1, x = sum(a, (b, c)) by (d) limit 2) 1",
       R"x(duplicate `with` arg name for: x = sum({}, ({}, {})) by (d) limit 2; )x"
       R"x(previous one: x = 1; unparsed data: ") 1")x"},
  };
  // Unlike ExpansionErrors, this test hands the whole array to the shared helper and keeps no loop
  // of its own.
  ExpectErrors(cases);
}

// Every query here parses but fails during expansion. Each message therefore carries a fixed
// prefix, which the loop checks and strips, so that the table holds only the part that differs
// from case to case.
TEST(With, ExpansionErrors) {
  // The table groups its cases by where a template is used: as a call with the wrong number of
  // arguments, in place of a metric name, inside braces, as a string, or in a modifier list.
  const ErrorCase cases[] = {
      {"WITH (f(x) = x) f()", R"x(invalid number of args for "f"; got 0; want 1)x"},
      {"WITH (f = 1) f(2)", R"x(invalid number of args for "f"; got 1; want 0)x"},
      {"WITH (f(a, b) = a) f(1, 2, 3)", R"x(invalid number of args for "f"; got 3; want 2)x"},
      {"WITH (sum = 1) sum(x)", R"x(invalid number of args for "sum"; got 1; want 0)x"},
      {"alias(foo)", R"x(invalid number of args for "alias"; got 1; want 2)x"},
      {"ru()", R"x(invalid number of args for "ru"; got 0; want 2)x"},
      {"ttf(a, b)", R"x(invalid number of args for "ttf"; got 2; want 1)x"},
      {"WITH (alias = 5) alias(foo, \"bar\")",
       R"x(invalid number of args for "alias"; got 2; want 0)x"},
      // A bound argument is expanded again where the parameter is used.
      {"WITH (f(x, y) = y) f(1, x(2))", R"x(invalid number of args for "x"; got 1; want 0)x"},
      // Selectors.
      {"WITH (f = rate(foo[5m])) f{a=\"b\"}",
       R"x(cannot expand "f{a=\"b\"}" to non-metric expression "rate(foo[5m])")x"},
      {"WITH (f = 1) f{a=\"b\"}", R"x(cannot expand "f{a=\"b\"}" to non-metric expression "1")x"},
      // Rebuilt binary operations come wrapped in one-element parentheses,
      // which messages show; repeated filters are gone already.
      {"WITH (x = a + b) x{c=\"d\"}",
       R"x(cannot expand "x{c=\"d\"}" to non-metric expression "(a + b)")x"},
      {"WITH (f = 1) f{a=\"b\", a=\"b\"}",
       R"x(cannot expand "f{a=\"b\"}" to non-metric expression "1")x"},
      {"WITH (x = a + b) foo{l=x}", R"x("x" must be string expression; got "(a + b)")x"},
      {"WITH (f(x) = sum(y) by (x)) f(a + b)", R"x(cannot use "(a + b)" instead of "x" in [x])x"},
      {"WITH (lf = x{a=\"b\"}) foo{lf}",
       R"x("lf" must be filters expression inside "{}"; got "x{a=\"b\"}")x"},
      {"WITH (x = foo) foo{x}", R"x("x" must be filters expression inside "{}"; got "foo")x"},
      {"WITH (x = \"s\") foo{x}", R"x("x" must be filters expression inside "{}"; got "\"s\"")x"},
      {"WITH (f(x) = x) g{f}", R"x("f" must be filters expression inside "{}"; got "f")x"},
      {"foo{lf}", R"x(missing "lf" value inside "{}")x"},
      {"{a, b}", R"x(missing "a" value inside "{}")x"},
      {"WITH (x = {a=~\"(\"}) foo{x}", R"x(invalid regexp in a="(": )x"},
      // Strings.
      {"foo{a=s}", R"x(missing "s" value inside StringExpr)x"},
      {"WITH (s = 1) foo{a=s}", R"x("s" must be string expression; got "1")x"},
      {"WITH (s = foo) \"a\" + s", R"x("s" must be string expression; got "foo")x"},
      {"WITH (x(a) = a) foo{l=x}", R"x("x" must be string expression; got "x")x"},
      {"foo{a=alias}", R"x("alias" must be string expression; got "alias")x"},
      {"WITH (a\\-b = \"x\") foo{l=a\\-b}", R"x(missing "a\\-b" value inside StringExpr)x"},
      {"WITH (s = 'a\\q') foo{l=s}", R"x(cannot parse string literal "\"a\\q\"": invalid syntax)x"},
      // Modifier lists.
      {"WITH (f(x) = sum(foo) by (x)) f(rate(y))",
       R"x(cannot use "rate(y)" instead of "x" in [x])x"},
      {"WITH (f(x) = sum(foo) by (a, x, b)) f(1)", R"x(cannot use "1" instead of "x" in [a x b])x"},
      {"WITH (f(x) = sum(foo) by (x)) f(job{a=\"b\"})",
       R"x(cannot use "job{a=\"b\"}" instead of "x" in [x])x"},
      {"WITH (f(x) = sum(foo) by (x)) f(\"job\")",
       R"x(cannot use "\"job\"" instead of "x" in [x])x"},
      {"WITH (f(x) = sum(foo) by (x)) f((job, 1))",
       R"x(cannot use "(job, 1)" instead of "x" in [x])x"},
      {"WITH (f(x) = a + on(x) b) f(1)", R"x(cannot use "1" instead of "x" in [x])x"},
      {"WITH (y = 1) \"a\" + on(y) \"b\"", R"x(cannot use "1" instead of "y" in [y])x"},
      // A template of a block is examined as parsed, not expanded.
      {"WITH (lbl = job) sum(x) by (lbl)", R"x(cannot use "{}" instead of "lbl" in [lbl])x"},
      {"WITH (lbl = WITH (a = 1) a) sum(x) by (lbl)",
       R"x(cannot use "WITH (a = 1) {}" instead of "lbl" in [lbl])x"},
      {"WITH (lbl = \"a\") sum(x) by (lbl)", R"x(cannot use "\"\"" instead of "lbl" in [lbl])x"},
      {"WITH (x = a + b) sum(y) by (x)", R"x(cannot use "{} + {}" instead of "x" in [x])x"},
      {"WITH (lbl = (a)) sum(x) by (lbl)", R"x(cannot use "({})" instead of "lbl" in [lbl])x"},
      {"WITH (lbl = (job, inst)) sum(x) by (lbl)",
       R"x(cannot use "({}, {})" instead of "lbl" in [lbl])x"},
  };
  // Each case gets its own Arena, so nodes left from one query cannot affect the next.
  for (const ErrorCase& c : cases) {
    // Labels any failure with the query text, since every case goes through the same assertions.
    SCOPED_TRACE(c.query);
    Arena arena;
    Result<Expr*> e = Parse(c.query, arena);
    // The streamed ToString(*e) runs only when the assertion fails, that is, when e holds a value.
    // An unexpected success therefore shows what the query expanded to.
    ASSERT_FALSE(e.ok()) << ToString(*e);
    std::string_view msg = e.status().message();
    constexpr std::string_view kPrefix = "cannot expand WITH expressions: ";
    // This is an ASSERT rather than an EXPECT, so remove_prefix never runs on a message shorter
    // than the prefix.
    ASSERT_TRUE(msg.starts_with(kPrefix)) << msg;
    // After this line msg holds only the part that the table's want field describes.
    msg.remove_prefix(kPrefix.size());
    // The regexp engine's own words follow the colon of its message.
    if (c.want.starts_with("invalid regexp")) {
      // The one case of this kind expects "invalid regexp in a=\"(\": ", with the colon and space
      // included. A prefix match therefore still pins the label and the pattern.
      EXPECT_TRUE(msg.starts_with(c.want)) << msg;
    } else {
      // Every other message must match in full, including the quoting of names and expressions.
      EXPECT_EQ(msg, c.want);
    }
  }
}

// Expansion rebuilds every non-empty modifier list: a list whose names all
// expand to nothing is present but empty, while a list written empty
// stays absent. Both render "()".
TEST(With, ModifierListPresence) {
  // One arena serves all four parses, since the test keeps only pointers it checks before the
  // arena goes out of scope.
  Arena arena;
  // f(()) binds x to an empty list, so "by (x)" expands to no names at all. ASSERT_NE stops the
  // test before a null ae would be dereferenced.
  auto* ae = As<AggrFuncExpr>(MustParse("WITH (f(x) = sum(foo) by (x)) f(())", arena));
  ASSERT_NE(ae, nullptr);
  EXPECT_EQ(ae->Modifier->Op, "by");
  // hasArgs is true even though Args is empty. This is what sets a list emptied by expansion apart
  // from one written as "()".
  EXPECT_TRUE(ae->Modifier->hasArgs);
  EXPECT_EQ(ae->Modifier->Args.size, 0u);

  // ae is reused for a query with no WITH. A list written empty is never rebuilt by expansion.
  ae = As<AggrFuncExpr>(MustParse("sum(foo) by ()", arena));
  ASSERT_NE(ae, nullptr);
  // Only hasArgs is checked here, since an absent list has no Args worth comparing.
  EXPECT_FALSE(ae->Modifier->hasArgs);

  // With x bound to (b, a, b), "without (x, a)" first becomes b, a, b, a. Repeated names are then
  // dropped, and the first occurrence of each is kept in place, which leaves b, a.
  ae = As<AggrFuncExpr>(MustParse("WITH (f(x) = sum(foo) without (x, a)) f((b, a, b))", arena));
  ASSERT_NE(ae, nullptr);
  EXPECT_EQ(ae->Modifier->Op, "without");
  ASSERT_TRUE(ae->Modifier->hasArgs);
  // This is an ASSERT, so the two index reads below stay in bounds.
  ASSERT_EQ(ae->Modifier->Args.size, 2u);
  EXPECT_EQ(ae->Modifier->Args[0], "b");
  EXPECT_EQ(ae->Modifier->Args[1], "a");

  // on(x) expands to the empty list, so GroupModifier is present but empty. group_left is written
  // without a list, so JoinModifier stays absent. One binary operation thus shows both states side
  // by side.
  auto* be = As<BinaryOpExpr>(MustParse("WITH (f(x) = a + on(x) group_left b) f(())", arena));
  ASSERT_NE(be, nullptr);
  EXPECT_TRUE(be->GroupModifier().hasArgs);
  EXPECT_EQ(be->GroupModifier().Args.size, 0u);
  EXPECT_FALSE(be->JoinModifier().hasArgs);
}

// "<prefix>0<suffix>, <prefix>1<suffix>, ..." for n items.
std::string Items(std::string_view prefix, std::string_view suffix, int n) {
  // Builds the long lists for LongListsKeepTheRules. For example, Items("l", "=\"a\"", 2) gives
  // l0="a", l1="a". An n of zero or less gives an empty string.
  std::string r;
  for (int i = 0; i < n; ++i) {
    // The separator goes before every item but the first, so the result has no leading or trailing
    // comma.
    if (i > 0) r += ", ";
    r.append(prefix).append(std::to_string(i)).append(suffix);
  }
  return r;
}

// Blocks, parameter lists, modifier lists and filter lists longer than a
// few entries are searched through a hash index rather than a scan: the
// rules (a body sees the definitions before it only; the first of
// repeated names stands) hold there too.
TEST(With, LongListsKeepTheRules) {
  // d1's body names d11, which it cannot see; the query sees them all.
  std::string block = "WITH (d0 = 0, d1 = d11";
  // Adds d2 = 2 through d11 = 11, making twelve definitions in the block. The later definitions
  // sit past d1, so d1's body refers to a name it cannot see yet.
  for (int i = 2; i < 12; ++i) block += ", d" + std::to_string(i) + " = " + std::to_string(i);
  block += ") ";
  // The rows are [query, expected text]. d1 stays "d11" because d11 is defined after it. In "d11 +
  // d1", d11 gives 11 and d1 gives the unresolved name, so the result is "11 + d11". In the by
  // list, the repeated l3 and l11 are dropped. In the selector, the repeated l3 filter is dropped.
  // In the last row, y = l9 comes first, so the later l9 among l0..l9 is the one removed.
  const std::string codes[][2] = {
      {block + "d1", "d11"},
      {block + "d11 + d1", "11 + d11"},
      {"sum(x) by (" + Items("l", "", 12) + ", l3, l11)", "sum(x) by (" + Items("l", "", 12) + ")"},
      {"x{" + Items("l", "=\"a\"", 12) + ", l3=\"a\"}", "x{" + Items("l", "=\"a\"", 12) + "}"},
      {"WITH (f(y) = sum(x) by (y, " + Items("l", "", 10) + ")) f(l9)",
       "sum(x) by (l9, " + Items("l", "", 9) + ")"},
  };
  // Every row is parsed in a fresh arena and compared by its rendered text alone.
  for (const auto& c : codes) {
    SCOPED_TRACE(c[0]);
    Arena arena;
    // MustParse is used because each of these queries is expected to parse. Its result goes
    // straight into ToString.
    EXPECT_EQ(ToString(MustParse(c[0], arena)), c[1]);
  }
  // The first row has eleven definitions, d0 to d10, followed by a second d3. The message quotes
  // the first d3's body, which shows that the earlier definition is the one kept. The second row
  // repeats parameter a4 among a0 to a10, so the duplicate is found even among many parameters.
  const std::string errors[][2] = {
      {"WITH (" + Items("d", " = 1", 11) + ", d3 = 2) x",
       R"x(duplicate `with` arg name for: d3 = 2; previous one: d3 = 1; unparsed data: ") x")x"},
      {"WITH (f(" + Items("a", "", 11) + ", a4) = a0) f(1)",
       R"x(withArgExpr: duplicate func arg found in "f": "a4"; unparsed data: "= a0) f(1)")x"},
  };
  for (const auto& c : errors) {
    SCOPED_TRACE(c[0]);
    Arena arena;
    // Parse is called here instead of MustParse, because these queries must fail.
    Result<Expr*> e = Parse(c[0], arena);
    ASSERT_FALSE(e.ok());
    // The whole message is compared, including the unparsed rest. This fixes where in the input
    // each duplicate is detected.
    EXPECT_EQ(e.status().message(), c[1]);
  }
}

// The template call's own suffixes play no part: the result is the body.
TEST(With, CallSuffixesDropped) {
  // The body of each template is just the parameter x. Bound to foo, it yields a plain selector,
  // so the result is a MetricExpr even though the call carried keep_metric_names, or by (bar) and
  // limit 2.
  Arena arena;
  EXPECT_TRUE(Is<MetricExpr>(MustParse("WITH (f(x) = x) f(foo) keep_metric_names", arena)));
  // sum is defined as a template here, so the aggregate's modifier and limit are discarded
  // together with the call.
  EXPECT_TRUE(Is<MetricExpr>(MustParse("WITH (sum(x) = x) sum(foo) by (bar) limit 2", arena)));
}

// The built-in templates stay as parsed however often they are used, also
// when a use is folded or rebuilt around.
TEST(With, BuiltinsUnchangedByUse) {
  // Three rounds, each with a fresh arena. If expanding a use changed the built-in definitions in
  // place, a later round would render differently from the first.
  for (int i = 0; i < 3; ++i) {
    Arena arena;
    // Here 0 - 1 inside the template is folded to -1. This round checks that folding one use does
    // not leave the folded value in the definition for later uses.
    EXPECT_EQ(ToString(MustParse("ttf(1)", arena)),
              "smooth_exponential(clamp_max(clamp_max(-1, 0) / clamp_max(deriv_fast(1), 0), "
              "3.1536e+07), clamp_max(step() / 300, 1))");
    // The same template is used twice in one query. Each use renders in full and in its own
    // parentheses, because a binary operation is rebuilt around both.
    EXPECT_EQ(ToString(MustParse("ru(1, 2) + ru(3, 4)", arena)),
              "((clamp_min(2 - clamp_min(1, 0), 0) / clamp_min(2, 0)) * 100) + "
              "((clamp_min(4 - clamp_min(3, 0), 0) / clamp_min(4, 0)) * 100)");
    // The check runs after ttf(1) in the same round. "0 - x" staying unfolded shows that the
    // earlier literal argument did not leak into the definition.
    EXPECT_EQ(ToString(MustParse("ttf(x)", arena)),
              "smooth_exponential(clamp_max(clamp_max(0 - x, 0) / clamp_max(deriv_fast(x), 0), "
              "3.1536e+07), clamp_max(step() / 300, 1))");
  }
}

}  // namespace
}  // namespace promsplit

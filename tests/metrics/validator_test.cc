/*
 * Table test of validateMetric: a valid name is an identifier, optionally followed by braces
 * holding comma-separated label="value" pairs whose values allow backslash escapes; each invalid
 * case gives the exact message expected.
 */
#include "metrics/validator.h"

#include <gtest/gtest.h>

namespace promsplit::metrics {
namespace {

TEST(ValidateMetric, Table) {
  struct Case {
    const char* name;
    const char* err;  // nullptr: valid
  } cases[] = {
      {"foo", nullptr},
      {"foo{}", nullptr},
      {".a:b_c", nullptr},
      {R"(foo{a="b", c="d"})", nullptr},
      {R"(foo{a="b",c="d"})", nullptr},
      {R"(foo{a="b\"c"})", nullptr},
      {R"(foo{a="b\\"})", nullptr},
      {R"(foo{a="b\\\"c"})", nullptr},
      {R"(foo{a="}"})", nullptr},
      {"", "metric cannot be empty"},
      {"foo bar", R"(invalid identifier "foo bar")"},
      {"1foo", R"(invalid identifier "1foo")"},
      {"{}", R"(invalid identifier "")"},
      {"1foo{a=\"b\"}", R"(invalid identifier "1foo")"},
      {R"(foo{a-b="c"})", R"(invalid identifier "a-b")"},
      {R"(foo{a="b" c="d"})", R"(missing `,` after "a" value; tail=" c=\"d\"")"},
      {R"(foo{a="b",})", R"(missing `=` after "")"},
      {R"(foo{a})", R"(missing `=` after "a")"},
      {R"(foo{a=b})", R"(missing starting `"` for "a" value; tail="b")"},
      {R"(foo{a=})", R"(missing starting `"` for "a" value; tail="")"},
      {R"(foo{a="b})", R"(missing trailing `"` for "a" value; tail="b")"},
      {R"(foo{a="b\"c})", R"(missing trailing `"` for "a" value; tail="c")"},
      {R"(foo{a="b"}x)", R"(missing closing curly brace at the end of "foo")"},
      {"foo{", R"(missing closing curly brace at the end of "foo")"},
  };
  for (const Case& c : cases) {
    // Each case gets its own arena, so no state from one case can reach the next.
    Arena arena;
    Status st = validateMetric(c.name, arena);
    if (c.err == nullptr) {
      EXPECT_TRUE(st.ok()) << c.name << ": " << st.message();
    } else {
      // A wrongly accepted name compares as "<valid>", so the failure names the case instead of
      // printing an empty message.
      EXPECT_EQ(st.ok() ? "<valid>" : st.message(), c.err) << c.name;
    }
  }
}

}  // namespace
}  // namespace promsplit::metrics

#include "query/scanning/string_literal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"

namespace promsplit {
namespace {

using namespace std::string_literals;

TEST(StringLiteral, ScanExtent) {
  struct Case {
    std::string s;
    size_t want;
  };
  const std::vector<Case> cases = {
      {R"("abc" + x)", 5},  {R"('a' 'b')", 3},
      {"`a`b", 3},          {R"("")", 2},
      {R"("a\"b" c)", 6},   {R"("a\\"b")", 5},  // two backslashes: the quote closes
      {R"("a\\\"b" c)", 8},                     // three: the quote is escaped
      {R"('it\'s')", 7},    {R"('a"b')", 5},
      {R"("a'b")", 5},      {"`a\\`b` c", 6},  // a backslash keeps a backquoted literal open too
      {"\"a\nb\"", 5},                         // line feeds do not end a literal
      {"`a\r\nb`", 6},      {"\"\xff\"", 3},
  };
  Arena arena;
  for (const Case& c : cases) {
    Result<size_t> n = scanString(c.s, arena);
    ASSERT_TRUE(n.ok()) << c.s << ": " << n.status().message();
    EXPECT_EQ(*n, c.want) << c.s;
  }
}

// The plain literal's scan, sixteen bytes at a time where it can: every
// byte value at every place of a literal's inside ends it as plain exactly
// when the table of special bytes says, and it reads nothing past the end.
TEST(StringLiteral, PlainLengthAgreesWithTheTable) {
  for (int b = 0; b < 256; ++b) {
    for (size_t at = 1; at < 40; ++at) {
      for (size_t size : {at + 1, size_t{41}}) {
        // A block of the literal's exact size, so that AddressSanitizer sees
        // a read past its end; it closes at its last byte when there is room.
        std::unique_ptr<char[]> lit(new char[size]);
        std::memset(lit.get(), 'a', size);
        lit[0] = '"';
        if (size > at + 1) lit[size - 1] = '"';
        lit[at] = static_cast<char>(b);
        size_t want = 0;
        if (!internal::kSpecialStringBytes.special[b]) {
          want = size > at + 1 ? size : 0;
        } else if (b == '"') {
          want = at + 1;
        }
        ASSERT_EQ(plainStringLength(lit.get(), lit.get() + size), want)
            << "byte " << b << " at " << at << " of " << size;
      }
    }
  }
}

TEST(StringLiteral, ScanErrors) {
  struct Case {
    std::string s;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"\"", R"(cannot find end of string in "\"")"},
      {"'", R"(cannot find end of string in "'")"},
      {"`", R"(cannot find end of string in "`")"},
      {R"("abc)", R"(cannot find closing quote " for the string "\"abc")"},
      {R"('a\' + b)", R"(cannot find closing quote ' for the string "'a\\' + b")"},
      {"`a\\`", R"(cannot find closing quote ` for the string "`a\\`")"},
      {"'a\"b", R"(cannot find closing quote ' for the string "'a\"b")"},
      {"\"a\nb", R"(cannot find closing quote " for the string "\"a\nb")"},
  };
  Arena arena;
  for (const Case& c : cases) {
    Result<size_t> n = scanString(c.s, arena);
    ASSERT_FALSE(n.ok()) << c.s;
    EXPECT_EQ(n.status().message(), c.err);
  }
}

struct ValueCase {
  std::string token;
  std::string want;
};

void CheckValues(const std::vector<ValueCase>& cases) {
  Arena arena;
  for (const ValueCase& c : cases) {
    Result<std::string_view> v = extractStringValue(c.token, arena);
    ASSERT_TRUE(v.ok()) << c.token << ": " << v.status().message();
    EXPECT_EQ(*v, c.want) << c.token;
  }
}

struct ErrorCase {
  std::string token;
  std::string err;
};

void CheckErrors(const std::vector<ErrorCase>& cases) {
  Arena arena;
  for (const ErrorCase& c : cases) {
    Result<std::string_view> v = extractStringValue(c.token, arena);
    ASSERT_FALSE(v.ok()) << c.token << " gave " << *v;
    EXPECT_EQ(v.status().message(), c.err);
  }
}

TEST(StringLiteral, DoubleQuotedValues) {
  CheckValues({
      {R"("")", ""},
      {R"("abc")", "abc"},
      {"\"\xc3\xa9t\xc3\xa9\"", "\xc3\xa9t\xc3\xa9"},
      {R"("\a\b\f\n\r\t\v")", "\a\b\f\n\r\t\v"},
      {R"("\\ \"")", "\\ \""},
      {R"("a\\")", "a\\"},
      {R"("\x41\x4a\x4B")", "AJK"},
      {R"("\xff")", "\xff"},  // a byte, whether or not valid UTF-8
      {R"("\u00e9\u20AC")", "\xc3\xa9\xe2\x82\xac"},
      {R"("\U0001F600")", "\xf0\x9f\x98\x80"},
      {R"("\U0010ffff")", "\xf4\x8f\xbf\xbf"},
      {R"("\ud800")", "\xef\xbf\xbd"},  // a surrogate becomes U+FFFD
      {R"("\101\060\377")", "A0\xff"},
      {R"("\000")", "\0"s},
      {R"("a'b")", "a'b"},
      {"\"a\rb\"", "a\rb"},
      {"\"\t\"", "\t"},
      // Invalid UTF-8 becomes U+FFFD, with and without escapes around it.
      {"\"a\xff\"", "a\xef\xbf\xbd"},
      {"\"\\n\xe2\x82\"", "\n\xef\xbf\xbd\xef\xbf\xbd"},
      {"\"\xed\xa0\x80\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  });
}

TEST(StringLiteral, SingleQuotedValues) {
  CheckValues({
      {R"('')", ""},
      {R"('it\'s')", "it's"},
      {R"('"')", "\""},
      {R"('say "hi"')", "say \"hi\""},
      {R"('\n')", "\n"},
      {R"('\x41\u00e9\101')", "A\xc3\xa9\x41"},
      {R"('a\\')", "a\\"},
      {R"('\\\'')", "\\'"},
      {"'a\xff'", "a\xef\xbf\xbd"},
  });
}

TEST(StringLiteral, BackquotedValues) {
  CheckValues({
      {"``", ""},
      {"`a\\nb`", "a\\nb"},
      {"`\\x41 \"'`", "\\x41 \"'"},
      {"`two\r\nlines\r`", "two\nlines"},
      {"`\xff\xed\xa0\x80`", "\xff\xed\xa0\x80"},  // bytes kept as they are
  });
}

TEST(StringLiteral, ValueErrors) {
  CheckErrors({
      {"abc", R"(StringExpr must contain only string literals; got "abc")"},
      {"", R"(StringExpr must contain only string literals; got "")"},
      {"'", R"(string literal contains unexpected trailing char; got "'")"},
      {"'abc", R"(string literal contains unexpected trailing char; got "'abc")"},
      // Single-quoted literals are reported as the double-quoted literal
      // they were rewritten to.
      {R"('say \"hi\"')",
       R"(cannot parse string literal "\"say \\\\\"hi\\\\\"\"": invalid syntax)"},
      {R"('\q')", R"(cannot parse string literal "\"\\q\"": invalid syntax)"},
      {"'a\nb'", R"(cannot parse string literal "\"a\nb\"": invalid syntax)"},
      {R"("a\'b")", R"(cannot parse string literal "\"a\\'b\"": invalid syntax)"},
      {R"("a"b")", R"(cannot parse string literal "\"a\"b\"": invalid syntax)"},
      {"\"a\nb\"", R"(cannot parse string literal "\"a\nb\"": invalid syntax)"},
      {R"("\q")", R"(cannot parse string literal "\"\\q\"": invalid syntax)"},
      {R"("\x4")", R"(cannot parse string literal "\"\\x4\"": invalid syntax)"},
      {R"("\x4g")", R"(cannot parse string literal "\"\\x4g\"": invalid syntax)"},
      {R"("\u12")", R"(cannot parse string literal "\"\\u12\"": invalid syntax)"},
      {R"("\u00g0")", R"(cannot parse string literal "\"\\u00g0\"": invalid syntax)"},
      {R"("\U00110000")", R"(cannot parse string literal "\"\\U00110000\"": invalid syntax)"},
      {R"("\U0001F60")", R"(cannot parse string literal "\"\\U0001F60\"": invalid syntax)"},
      {R"("\400")", R"(cannot parse string literal "\"\\400\"": invalid syntax)"},
      {R"("\08")", R"(cannot parse string literal "\"\\08\"": invalid syntax)"},
      {R"("\0")", R"(cannot parse string literal "\"\\0\"": invalid syntax)"},
      {R"("\8")", R"(cannot parse string literal "\"\\8\"": invalid syntax)"},
      {R"("a\")", R"(cannot parse string literal "\"a\\\"": invalid syntax)"},
      {"`a\\`b`", R"(cannot parse string literal "`a\\`b`": invalid syntax)"},
  });
}

}  // namespace
}  // namespace promsplit

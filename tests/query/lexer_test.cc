#include "query/scanning/lexer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"

namespace promsplit {
namespace {

using Tokens = std::vector<std::string>;

// Pulls tokens until the end of input or an error. When wantErr is given,
// the lexer must fail with exactly that message after the tokens, and stay
// failed: Next keeps returning the same message and Token keeps the last
// good token.
// The input is copied into a buffer of its exact size, so that a scan that
// reads a byte past the end of the text is an error under AddressSanitizer
// (a string has a NUL there, and room after it).
void CheckLex(std::string_view text, const Tokens& want, std::string_view wantErr = {}) {
  SCOPED_TRACE(testing::Message() << "input: \"" << text << "\"");
  std::unique_ptr<char[]> exact(new char[text.size()]);
  if (!text.empty()) std::memcpy(exact.get(), text.data(), text.size());
  std::string_view input(exact.get(), text.size());
  Arena arena;
  lexer lex(arena);
  lex.Init(input);
  Tokens got;
  Status st;
  for (int i = 0; i < 100; ++i) {
    st = lex.Next();
    if (!st.ok() || lex.kind() == Tok::kEnd) break;
    got.emplace_back(lex.Token());
  }
  EXPECT_EQ(got, want);
  if (wantErr.empty()) {
    ASSERT_TRUE(st.ok()) << st.message();
    return;
  }
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(), wantErr);

  std::string lastGood = want.empty() ? "" : want.back();
  EXPECT_EQ(lex.Token(), lastGood);
  for (int i = 0; i < 2; ++i) {
    Status again = lex.Next();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.message(), wantErr);
    EXPECT_EQ(lex.Token(), lastGood);
  }
}

TEST(Lexer, WhitespaceAndComments) {
  CheckLex("", {});
  CheckLex(" \t\n\v\f\r ", {});
  CheckLex("a\tb\nc\vd\fe\rf g", {"a", "b", "c", "d", "e", "f", "g"});
  CheckLex("foo # comment", {"foo"});
  CheckLex("foo # c\nbar", {"foo", "bar"});
  CheckLex("# only a comment", {});
  CheckLex("#\n  # second\n\tx # last", {"x"});
  CheckLex("a#b\nc", {"a", "c"});
  CheckLex("x #\n", {"x"});
}

TEST(Lexer, Punctuation) {
  CheckLex("{}[](),@", {"{", "}", "[", "]", "(", ")", ",", "@"});
  CheckLex("f(a,b)[5m:1m] @ 1", {"f", "(", "a", ",", "b", ")", "[", "5m", ":1m", "]", "@", "1"});
}

TEST(Lexer, Operators) {
  CheckLex("a-b", {"a", "-", "b"});
  CheckLex("x>=1", {"x", ">=", "1"});
  CheckLex("a<=b<c>d", {"a", "<=", "b", "<", "c", ">", "d"});
  CheckLex("a==b!=c", {"a", "==", "b", "!=", "c"});
  CheckLex("a===b", {"a", "==", "=", "b"});
  CheckLex("a+b*c/d%e^f", {"a", "+", "b", "*", "c", "/", "d", "%", "e", "^", "f"});
  CheckLex("--1", {"-", "-", "1"});
  CheckLex("{a=~'b'}", {"{", "a", "=~", "'b'", "}"});
  CheckLex("a!~'b'", {"a", "!~", "'b'"});
  CheckLex("{a=\"b\",c!=\"d\"}", {"{", "a", "=", "\"b\"", ",", "c", "!=", "\"d\"", "}"});
  // Words are identifiers, whatever their case; the parser classifies them.
  CheckLex("AND Unless atan2 ifnot default", {"AND", "Unless", "atan2", "ifnot", "default"});
  CheckLex("a andb", {"a", "andb"});
}

TEST(Lexer, NumbersDurationsAndIdentifiers) {
  CheckLex("5m 5 5e3 0x1F 1.5e3 .5", {"5m", "5", "5e3", "0x1F", "1.5e3", ".5"});
  CheckLex("1h30m 1h-30m 1h -30m", {"1h30m", "1h-30m", "1h", "-", "30m"});
  CheckLex("5min", {"5m", "in"});
  CheckLex("5M 1H", {"5", "M", "1", "H"});
  CheckLex("5m30", {"5m", "30"});
  CheckLex("5m-my_metric", {"5m-m", "y_metric"});
  CheckLex("0x1.5", {"0x1", ".5"});
  CheckLex("1_000", {"1", "_000"});
  CheckLex("1abc", {"1", "abc"});
  CheckLex("foo:bar.baz_1", {"foo:bar.baz_1"});
  CheckLex(":5m :1.5h", {":5m", ":1.5h"});
  CheckLex("_x.1", {"_x.1"});
  CheckLex("foo\\-bar+1", {"foo\\-bar", "+", "1"});
  CheckLex("a\\ b c", {"a\\ b", "c"});
  CheckLex("\\\xc3\xa9x y", {"\\\xc3\xa9x", "y"});
  CheckLex("\\\xff", {"\\\xff"});
  CheckLex("x \\", {"x", "\\"});
  CheckLex("Inf nan", {"Inf", "nan"});
}

// Tokens of every length up to twice the scans' four-byte stride, last in
// the text: the scans stop at its end.
TEST(Lexer, TokensEndingTheText) {
  for (size_t n = 1; n <= 9; ++n) {
    std::string ident(n, 'a'), literal(n + 1, 'b'), number(n, '1');
    literal.front() = literal.back() = '\'';
    for (const std::string& token : {ident, literal, number}) {
      CheckLex(token, {token});
      CheckLex(std::string("x ").append(token), {"x", token});
    }
  }
}

TEST(Lexer, StringLiterals) {
  CheckLex("'a'\"b\"`c`", {"'a'", "\"b\"", "`c`"});
  CheckLex("\"a\\\"b\" x", {"\"a\\\"b\"", "x"});
  CheckLex("`multi\nline` x", {"`multi\nline`", "x"});
}

TEST(Lexer, Errors) {
  CheckLex("foo $x + 1", {"foo"}, "cannot recognize \"$x + 1\"");
  CheckLex(".", {}, "cannot recognize \".\"");
  CheckLex("a !", {"a"}, "cannot recognize \"!\"");
  CheckLex("a=~~b", {"a", "=~"}, "cannot recognize \"~b\"");
  // Bytes of 128 or more and spaces other than the six ASCII ones start no token.
  CheckLex("a\xc3\xa9", {"a"}, "cannot recognize \"\xc3\xa9\"");
  CheckLex(
      "a\xc2\xa0"
      "b",
      {"a"}, "cannot recognize \"\\u00a0b\"");
  CheckLex("a \xff z", {"a"}, "cannot recognize \"\\xff z\"");
  // Scan errors of strings and numbers quote the rest of the query.
  CheckLex("x '", {"x"}, "cannot find end of string in \"'\"");
  CheckLex("x 'abc\n+ 1", {"x"}, "cannot find closing quote ' for the string \"'abc\\n+ 1\"");
  CheckLex("x + 1. + 2", {"x", "+"}, "missing fractional part in \"1. + 2\"");
  CheckLex("5.m", {}, "missing fractional part in \"5.m\"");
  CheckLex("1ex", {}, "missing exponent part in \"1ex\"");
  CheckLex("(1e+", {"("}, "missing exponent part in \"1e+\"");
}

TEST(Lexer, ErrorSticksAcrossPushBack) {
  Arena arena;
  lexer lex(arena);
  lex.Init("foo $x");
  ASSERT_TRUE(lex.Next().ok());
  Status st = lex.Next();
  ASSERT_FALSE(st.ok());
  // Whitespace before the bad byte is skipped; the context starts at it.
  EXPECT_EQ(lex.Context(), "foo$x");
  lex.Prev();
  EXPECT_EQ(lex.Token(), "foo");
  Status again = lex.Next();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.message(), st.message());
  EXPECT_EQ(lex.Token(), "foo");
}

TEST(Lexer, PushBackAndContext) {
  Arena arena;
  lexer lex(arena);
  lex.Init("  a + b * c");
  EXPECT_EQ(lex.Token(), "");
  EXPECT_EQ(lex.Context(), "  a + b * c");

  ASSERT_TRUE(lex.Next().ok());
  EXPECT_EQ(lex.Token(), "a");
  EXPECT_EQ(lex.Context(), "a + b * c");
  ASSERT_TRUE(lex.Next().ok());
  ASSERT_TRUE(lex.Next().ok());
  EXPECT_EQ(lex.Token(), "b");
  EXPECT_EQ(lex.Context(), "b * c");

  lex.Prev();
  EXPECT_EQ(lex.Token(), "+");
  lex.Prev();
  EXPECT_EQ(lex.Token(), "a");
  // The tail is not rewound: the pushed-back tokens are missing from it.
  EXPECT_EQ(lex.Context(), "a * c");

  ASSERT_TRUE(lex.Next().ok());
  EXPECT_EQ(lex.Token(), "+");
  ASSERT_TRUE(lex.Next().ok());
  EXPECT_EQ(lex.Token(), "b");
  ASSERT_TRUE(lex.Next().ok());
  EXPECT_EQ(lex.Token(), "*");
  ASSERT_TRUE(lex.Next().ok());
  EXPECT_EQ(lex.Token(), "c");
  ASSERT_TRUE(lex.Next().ok());
  EXPECT_TRUE(lex.kind() == Tok::kEnd);
  ASSERT_TRUE(lex.Next().ok());
  EXPECT_TRUE(lex.kind() == Tok::kEnd);

  // Stepping back over the end of input returns to the last token.
  lex.Prev();
  lex.Prev();
  EXPECT_EQ(lex.Token(), "c");
}

TEST(Lexer, PushBackAfterLongHistory) {
  Arena arena;
  lexer lex(arena);
  lex.Init("t1 t2 t3 t4 t5 t6 t7 t8 t9 t10 t11 t12");
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(lex.Next().ok());
  EXPECT_EQ(lex.Token(), "t10");
  lex.Prev();
  lex.Prev();
  EXPECT_EQ(lex.Token(), "t8");
  ASSERT_TRUE(lex.Next().ok());
  ASSERT_TRUE(lex.Next().ok());
  ASSERT_TRUE(lex.Next().ok());
  EXPECT_EQ(lex.Token(), "t11");
}

TEST(Lexer, CommentToEndKeepsItsTextInTheTail) {
  Arena arena;
  lexer lex(arena);
  lex.Init("a  # tail");
  ASSERT_TRUE(lex.Next().ok());
  ASSERT_TRUE(lex.Next().ok());
  EXPECT_TRUE(lex.kind() == Tok::kEnd);
  EXPECT_EQ(lex.Context(), "# tail");
}

// "=" and the three two-byte filter operators are tokens of their own; "=="
// is an operator; "!" and "~" alone are nothing.
TEST(Lexer, FilterOperators) {
  CheckLex("a=~x", {"a", "=~", "x"});
  CheckLex("a!~x", {"a", "!~", "x"});
  CheckLex("a!=x", {"a", "!=", "x"});
  CheckLex("a=x", {"a", "=", "x"});
  CheckLex("a==x", {"a", "==", "x"});
  CheckLex("a===x", {"a", "==", "=", "x"});
  CheckLex("a!x", {"a"}, R"(cannot recognize "!x")");
  CheckLex("a~x", {"a"}, R"(cannot recognize "~x")");
}

}  // namespace
}  // namespace promsplit

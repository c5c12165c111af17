#include "base/quote.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"

namespace promsplit {
namespace {

using namespace std::string_literals;

// Starts from an empty string, so the result holds the quoted text alone and can be compared to a
// case directly.
std::string Quote(std::string_view s) {
  std::string out;
  AppendQuoted(out, s);
  return out;
}

TEST(Quote, Examples) {
  struct Case {
    std::string s;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"abc def", R"("abc def")"},
      {"a\nb\t\"\xc3\xa9", R"("a\nb\t\"é")"},
      {"\\", R"("\\")"},
      {"'`", R"("'`")"},
      // Control characters: short escapes where there are some, else \xNN.
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"\0"s, R"("\x00")"},
      {"\x1b[0m", R"("\x1b[0m")"},
      {"\x1f", R"("\x1f")"},
      {"\x7f", R"("\u007f")"},
      {"\xc2\x85", R"("\u0085")"},  // NEL, a C1 control
      // Invalid UTF-8: one \xNN per byte, then reading resumes.
      {"\xff", R"("\xff")"},
      {"a\xff\x62", R"("a\xffb")"},
      {"\xe2\x82", R"("\xe2\x82")"},                  // truncated
      {"\xc0\x80", R"("\xc0\x80")"},                  // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // encoded surrogate
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // above U+10FFFF
      {"\x80\xc3\xa9", "\"\\x80\xc3\xa9\""},          // stray continuation, then é
      // Printable code points stay as they are, U+FFFD included.
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      {"\xe2\x82\xac\xe4\xb8\xad", "\"\xe2\x82\xac\xe4\xb8\xad\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // U+1F600
      {"e\xcc\x81", "\"e\xcc\x81\""},                // combining mark
      // Spaces other than U+0020, format characters, private use.
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xe3\x80\x80", R"("\u3000")"},
      {"\xc2\xad", R"("\u00ad")"},
      {"\xe2\x80\x8b", R"("\u200b")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xee\x80\x80", R"("\ue000")"},
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // language tag, a format char
  };
  for (const Case& c : cases) {
    // Starting from "x" checks that AppendQuoted adds after existing text instead of replacing it;
    // the next expectation checks the same case from an empty start.
    std::string out = "x";
    AppendQuoted(out, c.s);
    EXPECT_EQ(out, "x" + c.want) << c.want;
    EXPECT_EQ(Quote(c.s), c.want);
  }
}

TEST(Quote, RandomInputLeavesNoControlOrInvalidByte) {
  // The pieces mix characters that need escapes, printable non-ASCII, and broken sequences
  // (truncated, overlong, stray continuation, encoded surrogate); random raw bytes placed next to
  // them can complete or break sequences at the joins.
  static const std::vector<std::string> pieces = {"a",
                                                  " ",
                                                  "\"",
                                                  "\\",
                                                  "\n",
                                                  "\x01",
                                                  "\x7f",
                                                  "\xc3\xa9",
                                                  "\xc2\xa0",
                                                  "\xc2\x85",
                                                  "\xe2\x80\xa8",
                                                  "\xef\xbf\xbd",
                                                  "\xe2\x82",
                                                  "\xc0\x80",
                                                  "\x80",
                                                  "\xed\xa0\x80",
                                                  "\xf3\xb0\x80\x80",
                                                  "\xf0\x9f\x98\x80"};
  // A fixed seed gives the same 5000 strings on every run, so a failure reproduces.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> len(0, 16);
  std::uniform_int_distribution<int> coin(0, 1);
  // Both bounds are inclusive, so 0 to size minus 1 can pick every piece.
  std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 5000; ++i) {
    std::string s;
    // Each string has 0 to 16 parts, each a piece or a single raw byte by coin flip; a length of 0
    // gives the empty string, which must still come out as two quote marks.
    for (int n = len(rng), k = 0; k < n; ++k) {
      if (coin(rng)) {
        s += pieces[piece(rng)];
      } else {
        s += static_cast<char>(byte(rng));
      }
    }
    std::string q = Quote(s);
    // At least two bytes, because even the empty input gets both quote marks.
    ASSERT_GE(q.size(), 2u);
    ASSERT_EQ(q.front(), '"');
    ASSERT_EQ(q.back(), '"');
    // Escapes leave no control character and no invalid UTF-8 behind.
    ASSERT_TRUE(IsValidUtf8(q)) << q;
    // The cast to unsigned char is needed: where char is signed, bytes of 0x80 and above are
    // negative and would fail the >= 0x20 test even though they belong to valid UTF-8.
    for (char c : q) ASSERT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) << q;
  }
}

}  // namespace
}  // namespace promsplit

#include "base/json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace promsplit {
namespace {

std::string Json(std::string_view s) {
  std::string out;
  AppendJsonString(out, s);
  return out;
}

// The expected escape of one byte below 0x80.
std::string AsciiEscape(unsigned char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  if (c < 0x20 || c == '<' || c == '>' || c == '&') {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", c);
    return buf;
  }
  return std::string(1, static_cast<char>(c));
}

TEST(JsonString, AsciiBytes) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"up", R"("up")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\b\f", R"("\u0008\u000c")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string_view("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"a < b > c & d", R"("a \u003c b \u003e c \u0026 d")"},
      {"\x7f", "\"\x7f\""},
      {"'/ ~", R"("'/ ~")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(Json(c.in), c.want);
  }
  // Every byte below 0x80 on its own.
  for (int c = 0; c < 0x80; ++c) {
    std::string in(1, static_cast<char>(c));
    SCOPED_TRACE(c);
    std::string want = "\"";
    want += AsciiEscape(static_cast<unsigned char>(c));
    want += '"';
    EXPECT_EQ(Json(in), want);
  }
}

TEST(JsonString, Utf8) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      // Valid sequences of each length stay as they are.
      {"\xc3\xa9", "\"\xc3\xa9\""},                  // U+00E9
      {"\xc2\x80", "\"\xc2\x80\""},                  // U+0080
      {"\xe2\x82\xac", "\"\xe2\x82\xac\""},          // U+20AC
      {"\xed\x9f\xbf", "\"\xed\x9f\xbf\""},          // U+D7FF, just below the surrogates
      {"\xee\x80\x80", "\"\xee\x80\x80\""},          // U+E000, just above them
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},          // U+FFFD itself
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // U+1F600
      {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},  // U+10FFFF
      {"\xe2\x80\xa7\xe2\x80\xaa", "\"\xe2\x80\xa7\xe2\x80\xaa\""},  // U+2027, U+202A
      // The two line separators are escaped.
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       R"("a\u2028b\u2029")"},
      // Every byte at which no valid sequence starts becomes one \ufffd,
      // and reading resumes at the next byte.
      {"\x80", R"("\ufffd")"},
      {"a\xbf"
       "b",
       R"("a\ufffdb")"},
      {"\xff\xfe", R"("\ufffd\ufffd")"},
      {"\xc3", R"("\ufffd")"},  // truncated at the end
      {"\xc3"
       "a",
       R"("\ufffda")"},                   // truncated by an ASCII byte
      {"\xe2\x82", R"("\ufffd\ufffd")"},  // truncated three-byte sequence
      {"\xe2\x82"
       "a",
       R"("\ufffd\ufffda")"},  //
      {"\xf0\x9f\x98", R"("\ufffd\ufffd\ufffd")"},
      {"\xe2\x82\xc3\xa9", "\"\\ufffd\\ufffd\xc3\xa9\""},     // a valid sequence right after
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // overlong '/'
      {"\xc1\xbf", R"("\ufffd\ufffd")"},                      //
      {"\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},            // overlong, three bytes
      {"\xe0\x9f\xbf", R"("\ufffd\ufffd\ufffd")"},            //
      {"\xf0\x80\x80\xaf", R"("\ufffd\ufffd\ufffd\ufffd")"},  // overlong, four bytes
      {"\xf0\x8f\xbf\xbf", R"("\ufffd\ufffd\ufffd\ufffd")"},  //
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // U+D800
      {"\xed\xbf\xbf", R"("\ufffd\ufffd\ufffd")"},            // U+DFFF
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // U+110000
      {"\xf5\x80\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  //
      {"\xf8\x88\x80\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd\ufffd")"},
      // Escaping of ASCII goes on after a replacement.
      {"\x80<", R"("\ufffd\u003c")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(Json(c.in), c.want);
    EXPECT_EQ(JsonStringLength(c.in), c.want.size());
  }
}

TEST(JsonString, AppendsToWhatIsThere) {
  std::string out = "x:";
  AppendJsonString(out, "<");
  EXPECT_EQ(out, R"(x:"\u003c")");
}

// Pieces whose escapes are known on their own. Concatenations of them keep
// those escapes as long as no invalid piece is directly followed by a
// continuation byte, which the generator below avoids by putting an ASCII
// byte after every invalid piece.
struct Piece {
  std::string in, out;
  bool invalid;
};

std::vector<Piece> Pieces() {
  std::vector<Piece> p;
  for (int c = 0; c < 0x80; ++c) {
    p.push_back(
        {std::string(1, static_cast<char>(c)), AsciiEscape(static_cast<unsigned char>(c)), false});
  }
  for (std::string_view v : {"\xc3\xa9", "\xdf\xbf", "\xe2\x82\xac", "\xef\xbf\xbd", "\xed\x9f\xbf",
                             "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf"}) {
    p.push_back({std::string(v), std::string(v), false});
  }
  p.push_back({"\xe2\x80\xa8", "\\u2028", false});
  p.push_back({"\xe2\x80\xa9", "\\u2029", false});
  for (std::string_view v : {"\x80", "\xbf", "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xc0\x80",
                             "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"}) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) out += "\\ufffd";
    p.push_back({std::string(v), out, true});
  }
  return p;
}

TEST(JsonString, RandomConcatenationsOfKnownPieces) {
  const std::vector<Piece> pieces = Pieces();
  std::mt19937 rng(12345);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> len(0, 40);
  for (int round = 0; round < 2000; ++round) {
    std::string in, want = "\"";
    for (int n = len(rng); n > 0; --n) {
      const Piece& p = pieces[pick(rng)];
      in += p.in;
      want += p.out;
      if (p.invalid) {
        in += 'z';
        want += 'z';
      }
    }
    want += '"';
    SCOPED_TRACE(testing::PrintToString(in));
    ASSERT_EQ(Json(in), want);
  }
}

TEST(JsonString, LengthMatchesOutputOnRandomBytes) {
  std::mt19937 rng(777);
  // Bytes drawn mostly from the lead and continuation ranges, so that
  // valid, truncated and overlong sequences all turn up.
  const std::string alphabet =
      "a<>&\"\\\n\x01\x7f"
      "\x80\x8f\x90\x9f\xa0\xa8\xa9\xbf\xc0\xc2\xc3\xdf\xe0\xe2\xed\xef\xf0\xf4\xf5\xff";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> len(0, 64);
  for (int round = 0; round < 20000; ++round) {
    std::string in;
    for (int n = len(rng); n > 0; --n) {
      in += (round % 2) ? alphabet[pick(rng)] : static_cast<char>(byte(rng));
    }
    std::string out;
    AppendJsonString(out, in);
    SCOPED_TRACE(testing::PrintToString(in));
    ASSERT_EQ(JsonStringLength(in), out.size());
    // Only printable ASCII and no raw separators leave the escaper.
    for (unsigned char c : out) ASSERT_TRUE(c >= 0x20 && c != '<' && c != '>' && c != '&');
    ASSERT_EQ(out.find("\xe2\x80\xa8"), std::string::npos);
    ASSERT_EQ(out.find("\xe2\x80\xa9"), std::string::npos);
  }
}

}  // namespace
}  // namespace promsplit

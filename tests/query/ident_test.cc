/*
 * Checks the identifier helpers against each other. scanIdent measures how many bytes a token
 * takes, counting a backslash together with the code point after it. SkipIdentChars is compared
 * with isIdentChar, byte by byte. unescapeIdent is run with and without an arena, and
 * appendEscapedIdent is reached through Escaped. The round-trip test feeds random names through
 * escaping and checks three things: the result starts an identifier, it is one whole token, and it
 * unescapes back to the same bytes.
 */
#include "query/scanning/ident.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"

namespace promsplit {
namespace {

using namespace std::string_literals;

// Writing after a non-empty prefix checks that appendEscapedIdent appends and does not overwrite;
// the 7-byte prefix is then cut off, leaving only the escaped text.
std::string Escaped(std::string_view s) {
  std::string out = "prefix:";
  appendEscapedIdent(out, s);
  EXPECT_EQ(out.substr(0, 7), "prefix:") << "appendEscapedIdent must append";
  return out.substr(7);
}

// The UTF-8 bytes of code point r.
std::string Utf8(char32_t r) {
  std::string s;
  // Picks the encoding length from the code point's range with no checks, so callers keep r within
  // valid, non-surrogate code points.
  if (r < 0x80) {
    s += static_cast<char>(r);
  } else if (r < 0x800) {
    // For example, r = 0xE9 gives 0xC0|0x03 = 0xC3 and 0x80|0x29 = 0xA9, the bytes "\xc3\xa9".
    s += static_cast<char>(0xC0 | (r >> 6));
    s += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    s += static_cast<char>(0xE0 | (r >> 12));
    s += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (r >> 18));
    s += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (r & 0x3F));
  }
  return s;
}

TEST(Ident, ScanIdentExtent) {
  struct Case {
    std::string s;
    size_t want;
  };
  // Extents are in bytes. A backslash takes the whole code point after it, so "\\€a b" is 1+3+1 =
  // 5. An invalid lead byte counts as one, so "\\\xff\xfe" stops at 2. A truncated sequence keeps
  // only its first byte, and the next raw byte ends the token. "\\x41bc" runs 4+2 = 6.
  const std::vector<Case> cases = {
      {"foo bar", 3},
      {"foo:bar.baz_1+x", 13},
      {"x.1", 3},
      {"a:b:c", 5},
      {"_", 1},
      {"a#b", 1},
      {"a{b}", 1},
      {"a-b", 1},
      {"a\xc3\xa9", 1},  // a raw non-ASCII byte ends the token
      {"foo\\-bar x", 8},
      {"a\\ b c", 4},
      {"\\", 1},
      {"a\\", 2},
      {"\\\\x", 3},
      {"\\x41bc+", 6},
      {"\\\xc3\xa9+", 3},
      {"\\\xe2\x82\xac\x61 b", 5},
      {"\\\xf0\x9f\x98\x80!", 5},
      {"\\\xff\xfe", 2},      // an invalid byte is one code point
      {"\\\xe2\x82\x61", 2},  // a truncated sequence: its first byte only
      {"\\\n"
       "a b",
       3},
      {"\\\0a b"s, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(scanIdent(c.s), c.want) << c.s;
}

// The scan of identifier characters, sixteen bytes at a time where it can:
// every byte value at every place of a run stops it exactly when the
// class table says, and it reads nothing past the end it is given.
TEST(Ident, SkipIdentCharsAgreesWithTheTable) {
  // Every byte value is tried at each of 40 places. A size of at+1 puts the byte last in the
  // block; a size of 40 leaves more 'a' bytes after it.
  for (int b = 0; b < 256; ++b) {
    for (size_t at = 0; at < 40; ++at) {
      for (size_t size : {at + 1, size_t{40}}) {
        // A block of the run's exact size, so that AddressSanitizer sees a
        // read past its end.
        std::unique_ptr<char[]> run(new char[size]);
        std::memset(run.get(), 'a', size);
        run[at] = static_cast<char>(b);
        const char* end = run.get() + size;
        const char* stop = SkipIdentChars(run.get(), end);
        // The filler 'a' is an identifier byte, so an identifier byte at `at` lets the scan run to
        // the end, and any other byte must stop it exactly there.
        const char* want = isIdentChar(static_cast<char>(b)) ? end : run.get() + at;
        ASSERT_EQ(stop, want) << "byte " << b << " at " << at << " of " << size;
      }
    }
  }
}

TEST(Ident, Unescape) {
  struct Case {
    std::string token;
    std::string want;
  };
  // "\\x" followed by exactly two hex digits of either case becomes one raw byte. Otherwise the
  // backslash alone is dropped and the following text is kept, as in "\\x4g" giving "x4g". An
  // uppercase X is no escape, and a lone trailing backslash vanishes.
  const std::vector<Case> cases = {
      {"foo", "foo"},
      {"foo\\-bar", "foo-bar"},
      {"\\x41bc", "Abc"},
      {"\\x4a\\x4B", "JK"},
      {"\\xZZ", "xZZ"},
      {"\\x4g", "x4g"},
      {"\\x4", "x4"},
      {"\\x", "x"},
      {"\\X41", "X41"},
      {"\\xe9", "\xe9"},  // a single byte, not valid UTF-8 on its own
      {"\\x00a", "\0a"s},
      {"a\\", "a"},
      {"\\", ""},
      {"\\\\", "\\"},
      {"\\\\x41", "\\x41"},
      {"\\ a\\ ", " a "},
      {"\\\xc3\xa9t\\\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"\\\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\\\xff\\\xfe", "\xff\xfe"},
      {"\\\xe2\x82\x61", "\xe2\x82\x61"},
  };
  Arena arena;
  for (const Case& c : cases) {
    EXPECT_EQ(unescapeIdent(c.token), c.want) << c.token;
    // The arena overload must give the same bytes as the plain one, case by case.
    EXPECT_EQ(unescapeIdent(c.token, arena), c.want) << c.token;
  }
}

TEST(Ident, AppendEscaped) {
  struct Case {
    std::string name;
    std::string want;
  };
  // A leading digit or dot becomes \xHH in lowercase hex, while the same character later stays as
  // it is ("a.1"). ASCII punctuation and space get a backslash before them. Control bytes, DEL,
  // invalid or truncated bytes, and the listed spaces, format and private-use characters become
  // \xHH per byte. Letters and symbols keep their UTF-8 bytes behind one backslash.
  const std::vector<Case> cases = {
      {"foo", "foo"},
      {"foo:bar.baz_1", "foo:bar.baz_1"},
      {"_0", "_0"},
      {"1abc", "\\x31abc"},
      {"9", "\\x39"},
      {".x", "\\x2ex"},
      {"a.1", "a.1"},
      {"a-b", "a\\-b"},
      {"a b", "a\\ b"},
      {"-", "\\-"},
      {"\\", "\\\\"},
      {"a\nb", "a\\x0ab"},
      {"\t", "\\x09"},
      {"\0"s, "\\x00"},
      {"\x7f", "\\x7f"},
      {"\xff", "\\xff"},
      {"ab\xc3", "ab\\xc3"},                         // truncated sequence
      {"\xc3\xa9", "\\\xc3\xa9"},                    // é, a letter
      {"\xef\xbf\xbd", "\\xef\\xbf\\xbd"},           // U+FFFD itself
      {"\xc2\xa0", "\\xc2\\xa0"},                    // no-break space
      {"\xe2\x80\x8b", "\\xe2\\x80\\x8b"},           // zero-width space, a format char
      {"\xe2\x80\xa8", "\\xe2\\x80\\xa8"},           // line separator
      {"\xf0\x9f\x98\x80", "\\\xf0\x9f\x98\x80"},    // U+1F600, a symbol
      {"\xf3\xb0\x80\x80", "\\xf3\\xb0\\x80\\x80"},  // U+F0000, private use
      {"\xe2\x82\xac\x35", "\\\xe2\x82\xac\x35"},    // €, a symbol
      {"x\xe2\x82\xac", "x\\\xe2\x82\xac"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Escaped(c.name), c.want) << c.name;
  }
}

// Random names mixing identifier bytes, backslashes, escape look-alikes,
// valid multi-byte UTF-8 of many kinds and invalid bytes.
std::string RandomName(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {"a",
                                                  "Z",
                                                  "_",
                                                  ":",
                                                  ".",
                                                  "0",
                                                  "9",
                                                  "x",
                                                  "x4",
                                                  "x41",
                                                  "\\",
                                                  "\\x",
                                                  "\\x4",
                                                  "\\x41",
                                                  " ",
                                                  "-",
                                                  "{",
                                                  "\"",
                                                  "'",
                                                  "\n",
                                                  "\t",
                                                  "\x7f",
                                                  std::string(1, '\0'),
                                                  "\xc3\xa9",
                                                  "\xe2\x82\xac",
                                                  "\xef\xbf\xbd",
                                                  "\xc2\xa0",
                                                  "\xe2\x80\x8b",
                                                  "\xe2\x80\xa8",
                                                  "\xf0\x9f\x98\x80",
                                                  "\xf3\xb0\x80\x80",
                                                  "\xed\xa0\x80",
                                                  "\xc0\x80",
                                                  "\xf4\x90\x80\x80"};
  std::uniform_int_distribution<int> len(1, 12);
  // Kind 0–4 adds a listed piece (half the time), 5–7 adds one random byte, and 8–9 adds a random
  // multi-byte code point.
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<uint32_t> cp(0x80, 0x10FFFF);
  std::string s;
  // Names have 1 to 12 parts, so they are never empty.
  for (int n = len(rng), i = 0; i < n; ++i) {
    int k = kind(rng);
    if (k < 5) {
      s += pieces[piece(rng)];
    } else if (k < 8) {
      s += static_cast<char>(byte(rng));
    } else {
      char32_t r = cp(rng);
      // Surrogates cannot be encoded as valid UTF-8, so they are replaced with U+00E9 to keep this
      // branch to valid text; the lower bound of 0x80 keeps every code point multi-byte.
      if (r >= 0xD800 && r <= 0xDFFF) r = 0xE9;
      s += Utf8(r);
    }
  }
  return s;
}

TEST(Ident, EscapeRoundTrip) {
  // A fixed seed makes the 5000 names the same on every run, so a failure can be reproduced.
  std::mt19937 rng(20240601);
  Arena arena;
  for (int i = 0; i < 5000; ++i) {
    std::string name = RandomName(rng);
    std::string token = Escaped(name);
    SCOPED_TRACE(testing::Message() << "token: " << token);
    // This holds even for names that begin with a digit, a dot or a non-letter.
    ASSERT_TRUE(isIdentPrefix(token));
    // The token ends exactly where the escaped text ends, whatever follows.
    ASSERT_EQ(scanIdent(token + "+1"), token.size());
    ASSERT_EQ(scanIdent(token + " x"), token.size());
    // Exact byte equality, including NULs and invalid bytes in the name.
    ASSERT_EQ(unescapeIdent(token), name);
    ASSERT_EQ(unescapeIdent(token, arena), name);
  }
}

}  // namespace
}  // namespace promsplit

#include "query/scanning/ident.h"

#include <cstring>

#include "base/format.h"
#include "base/hex.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace promsplit {

size_t scanIdent(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (isIdentChar(s[i])) {
      ++i;
    } else if (s[i] == '\\') {
      ++i;
      if (i < s.size()) i += DecodeRune(s.substr(i)).width;
    } else {
      break;
    }
  }
  if (i == 0) {
    Fatal(
        "scanIdent couldn't find a single ident char; make sure isIdentPrefix called before "
        "scanIdent");
  }
  return i;
}

namespace {

template <class Out>
void Unescape(std::string_view s, Out& out) {
  size_t i = 0;
  while (true) {
    size_t bs = s.find('\\', i);
    if (bs == std::string_view::npos) {
      out.append(s.data() + i, s.size() - i);
      return;
    }
    out.append(s.data() + i, bs - i);
    i = bs + 1;
    if (i == s.size()) return;  // a trailing backslash vanishes
    if (s[i] == 'x' && s.size() - i >= 3) {
      int hi = FromHex(s[i + 1]), lo = FromHex(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi << 4 | lo));
        i += 3;
      } else {
        out.push_back('x');
        i += 1;
      }
      continue;
    }
    size_t w = DecodeRune(s.substr(i)).width;
    out.append(s.data() + i, w);
    i += w;
  }
}

// Appends into arena memory sized by the token, which bounds the name.
struct ArenaOut {
  char* p;
  size_t n = 0;
  void append(const char* d, size_t k) {
    std::memcpy(p + n, d, k);
    n += k;
  }
  void push_back(char c) { p[n++] = c; }
};

}  // namespace

std::string_view unescapeIdent(std::string_view s, Arena& arena) {
  if (s.find('\\') == std::string_view::npos) return s;
  ArenaOut out{arena.AllocateBytes(s.size())};
  Unescape(s, out);
  return {out.p, out.n};
}

std::string unescapeIdent(std::string_view s) {
  std::string out;
  Unescape(s, out);
  return out;
}

// A byte that is an identifier character stays as it is (a digit or dot
// first is written \xNN); any other code point is written with a backslash
// in front when it is printable and valid, else each byte as \xNN.
void appendEscapedIdent(std::string& dst, std::string_view s) {
  auto hex = [&dst](unsigned char b) {
    char buf[4] = {'\\', 'x', ToHex(b >> 4), ToHex(b & 0xF)};
    dst.append(buf, 4);
  };
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (isIdentChar(c)) {
      if (i == 0 && !isFirstIdentChar(c)) {
        hex(static_cast<unsigned char>(c));
        ++i;
        continue;
      }
      size_t j = i + 1;
      while (j < s.size() && isIdentChar(s[j])) ++j;
      dst.append(s.data() + i, j - i);
      i = j;
      continue;
    }
    DecodedRune d = DecodeRune(s.substr(i));
    if (d.rune != kRuneError && IsPrint(d.rune)) {
      dst.push_back('\\');
      dst.append(s.data() + i, d.width);
      i += d.width;
    } else {
      hex(static_cast<unsigned char>(c));
      ++i;
    }
  }
}

}  // namespace promsplit

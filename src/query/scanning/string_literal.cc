#include "query/scanning/string_literal.h"

#include <string>

#include "base/format.h"
#include "base/hex.h"
#include "base/utf8.h"

namespace promsplit {

namespace {}  // namespace

Result<size_t> scanString(std::string_view s, Arena& arena, bool* plain) {
  if (s.size() < 2) return Errorf(arena, "cannot find end of string in %q", {s});
  char quote = s[0];
  // One pass finds the closing quote (one that an odd run of backslashes
  // does not escape) and tells whether the text between the quotes is the
  // value as it stands.
  bool simple = true;
  size_t backslashes = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (!internal::kSpecialStringBytes.special[static_cast<unsigned char>(c)]) {
      backslashes = 0;
      continue;
    }
    if (c == quote && backslashes % 2 == 0) {
      if (plain != nullptr) *plain = simple;
      return i + 1;
    }
    simple = false;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return Errorf(arena, "cannot find closing quote %c for the string %q", {quote, s});
}

namespace {

// Decodes the escape at the start of s (just after a backslash) into dst.
// Returns the bytes consumed, or 0 when the escape is invalid.
size_t DecodeEscape(std::string_view s, std::string& dst) {
  if (s.empty()) return 0;
  char c = s[0];
  switch (c) {
    case 'a':
      dst.push_back('\a');
      return 1;
    case 'b':
      dst.push_back('\b');
      return 1;
    case 'f':
      dst.push_back('\f');
      return 1;
    case 'n':
      dst.push_back('\n');
      return 1;
    case 'r':
      dst.push_back('\r');
      return 1;
    case 't':
      dst.push_back('\t');
      return 1;
    case 'v':
      dst.push_back('\v');
      return 1;
    case '\\':
      dst.push_back('\\');
      return 1;
    case '"':
      dst.push_back('"');
      return 1;
    case 'x':
    case 'u':
    case 'U': {
      size_t n = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      if (s.size() < n + 1) return 0;
      uint32_t v = 0;
      for (size_t i = 1; i <= n; ++i) {
        int d = FromHex(s[i]);
        if (d < 0) return 0;
        v = v << 4 | static_cast<uint32_t>(d);
      }
      if (c == 'x') {
        dst.push_back(static_cast<char>(v));  // a single byte, UTF-8 or not
      } else {
        if (v > 0x10FFFF) return 0;
        AppendRune(dst, v);  // a surrogate comes out as U+FFFD
      }
      return n + 1;
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': {
      if (s.size() < 3) return 0;
      uint32_t v = 0;
      for (size_t i = 0; i < 3; ++i) {
        if (s[i] < '0' || s[i] > '7') return 0;
        v = v << 3 | static_cast<uint32_t>(s[i] - '0');
      }
      if (v > 255) return 0;
      dst.push_back(static_cast<char>(v));
      return 3;
    }
    default:
      return 0;
  }
}

// The value of the text between the quotes of a double-quoted literal.
bool DecodeDoubleQuoted(std::string_view in, std::string& dst) {
  if (in.find('\n') != std::string_view::npos) return false;
  size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == '"') return false;
    if (c >= 0x80) {
      DecodedRune d = DecodeRune(in.substr(i));
      if (d.rune == kRuneError && d.width == 1) {
        AppendRune(dst, kRuneError);
      } else {
        dst.append(in.data() + i, d.width);
      }
      i += d.width;
      continue;
    }
    if (c != '\\') {
      dst.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    size_t n = DecodeEscape(in.substr(i + 1), dst);
    if (n == 0) return false;
    i += 1 + n;
  }
  return true;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  size_t i = 0;
  while (true) {
    size_t j = s.find(from, i);
    if (j == std::string::npos) break;
    out.append(s, i, j - i);
    out += to;
    i = j + from.size();
  }
  if (i == 0) return;
  out.append(s, i);
  s.swap(out);
}

}  // namespace

Result<std::string_view> extractStringValue(std::string_view token, Arena& arena) {
  if (!isStringPrefix(token)) {
    return Errorf(arena, "StringExpr must contain only string literals; got %q", {token});
  }
  if (token[0] == '`') {
    std::string_view in = token.substr(1, token.size() >= 2 ? token.size() - 2 : 0);
    if (token.size() < 2 || token.back() != '`' || in.find('`') != std::string_view::npos) {
      return Errorf(arena, "cannot parse string literal %q: %s", {token, "invalid syntax"});
    }
    if (in.find('\r') == std::string_view::npos) return in;
    std::string out(in);
    ReplaceAll(out, "\r", "");
    return arena.Copy(out);
  }

  std::string_view literal = token;
  std::string rewritten;
  if (token[0] == '\'') {
    if (token.size() < 2 || token.back() != '\'') {
      return Errorf(arena, "string literal contains unexpected trailing char; got %q", {token});
    }
    // Without escapes or line feeds the value is the text between the
    // quotes (a double quote in it stands for itself).
    std::string_view inner = token.substr(1, token.size() - 2);
    if (inner.find_first_of("\\\n") == std::string_view::npos && IsValidUtf8(inner)) {
      return inner;
    }
    // A single-quoted literal is read as the double-quoted literal it
    // stands for: \' becomes ', and a plain " becomes \".
    std::string in(inner);
    ReplaceAll(in, "\\'", "'");
    ReplaceAll(in, "\"", "\\\"");
    rewritten = "\"" + in + "\"";
    literal = rewritten;
  }
  if (literal.size() < 2 || literal.back() != '"') {
    return Errorf(arena, "cannot parse string literal %q: %s", {literal, "invalid syntax"});
  }
  std::string_view in = literal.substr(1, literal.size() - 2);
  if (in.find_first_of("\\\"\n") == std::string_view::npos && IsValidUtf8(in)) {
    return literal.data() == token.data() ? in : arena.Copy(in);
  }
  std::string out;
  if (!DecodeDoubleQuoted(in, out)) {
    return Errorf(arena, "cannot parse string literal %q: %s", {literal, "invalid syntax"});
  }
  return arena.Copy(out);
}

}  // namespace promsplit

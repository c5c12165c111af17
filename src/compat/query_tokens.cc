/*
 * Scans one token at a time for the checks that read a query's spelling. The first byte of the
 * token decides its kind, whether string, number or duration, identifier, or punctuation, and the
 * scan then finds its end without decoding anything. SameWord compares words with ASCII letter
 * case ignored.
 */
#include "compat/query_tokens.h"

namespace promsplit::compat {
namespace {

bool IsSpace(char c) {
  // The range from '\t' to '\r' covers tab, newline, vertical tab, form feed and carriage return.
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsFirstIdentChar(char c) {
  return IsLetter(c) || c == '_' || c == ':';
}
bool IsIdentChar(char c) {
  // A dot may continue an identifier but cannot start one.
  return IsFirstIdentChar(c) || IsDigit(c) || c == '.';
}

// The length of the UTF-8 sequence that starts with byte c (an invalid
// byte counts as one).
size_t SequenceLength(unsigned char c) {
  // Continuation bytes (0x80 to 0xBF) are below 0xC0 and also count as one byte.
  return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 1;
}

}  // namespace

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

QueryToken NextToken(std::string_view q, size_t at) {
  const size_t n = q.size();
  for (;;) {
    while (at < n && IsSpace(q[at])) ++at;
    // A '#' comment runs up to the newline; the loop repeats so that any mix of spaces and
    // comments is skipped.
    if (at < n && q[at] == '#') {
      while (at < n && q[at] != '\n') ++at;
      continue;
    }
    break;
  }
  QueryToken t;
  t.begin = t.end = at;
  if (at >= n) return t;
  char c = q[at];
  size_t i = at;
  if (c == '"' || c == '\'' || c == '`') {
    t.kind = TokenKind::kString;
    for (++i; i < n && q[i] != c; ++i) {
      // Outside backticks a backslash skips the byte after it, so an escaped quote does not end
      // the string; an unclosed string ends at the end of the text.
      if (q[i] == '\\' && c != '`') ++i;
    }
    t.end = i < n ? i + 1 : n;
    return t;
  }
  if (IsDigit(c) || (c == '.' && at + 1 < n && IsDigit(q[at + 1]))) {
    // A number or a duration: digits, letters, dots, and a sign after an
    // exponent's e or within a compound duration (1h-30m).
    t.kind = TokenKind::kNumber;
    for (++i; i < n; ++i) {
      char d = q[i];
      if (IsDigit(d) || IsLetter(d) || d == '.') continue;
      // A sign is kept only after a letter and before a digit or a letter, so "1e-3" and "1h-30m"
      // stay one token while "1-2" stops at '-'.
      if ((d == '-' || d == '+') && IsLetter(q[i - 1]) && i + 1 < n &&
          (IsDigit(q[i + 1]) || IsLetter(q[i + 1]))) {
        continue;
      }
      break;
    }
    t.end = i;
    return t;
  }
  if (IsFirstIdentChar(c) || c == '\\') {
    t.kind = TokenKind::kIdent;
    while (i < n) {
      if (IsIdentChar(q[i])) {
        ++i;
      } else if (q[i] == '\\') {
        t.escaped = true;
        ++i;
        // An escape takes the backslash and one whole UTF-8 sequence, so a multibyte character
        // after it is not split.
        if (i < n) i += SequenceLength(static_cast<unsigned char>(q[i]));
      } else {
        break;
      }
    }
    // A truncated sequence at the end of the text can push i past n; this clamp keeps end inside
    // the query.
    t.end = i < n ? i : n;
    return t;
  }
  t.kind = TokenKind::kPunct;
  // The two-byte operators are tried first; any other byte starts a token of one UTF-8 sequence,
  // clamped to the end of the text.
  static constexpr std::string_view kPairs[] = {"==", "!=", ">=", "<=", "=~", "!~"};
  for (std::string_view p : kPairs) {
    if (q.substr(at, 2) == p) {
      t.end = at + 2;
      return t;
    }
  }
  t.end = at + SequenceLength(static_cast<unsigned char>(c));
  if (t.end > n) t.end = n;
  return t;
}

}  // namespace promsplit::compat

#include "rules/scalar_source.h"

#include "base/hex.h"
#include "base/utf8.h"

namespace promsplit::cli {
namespace {

bool IsBlankOrBreak(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The one-character escapes of double-quoted scalars and what they stand for.
constexpr struct {
  char name;
  char32_t rune;
} kEscapes[] = {
    {'0', 0},     {'a', 0x07}, {'b', 0x08}, {'t', 0x09},   {'\t', 0x09},  {'n', 0x0A}, {'v', 0x0B},
    {'f', 0x0C},  {'r', 0x0D}, {'e', 0x1B}, {' ', ' '},    {'"', '"'},    {'/', '/'},  {'\'', '\''},
    {'\\', '\\'}, {'N', 0x85}, {'_', 0xA0}, {'L', 0x2028}, {'P', 0x2029},
};

// The escape of a double-quoted scalar at raw[j] (a backslash): how many raw
// bytes it takes, and the bytes it stands for in *decoded. 0: not an escape.
size_t Escape(std::string_view raw, size_t j, std::string* decoded) {
  decoded->clear();
  if (j + 1 >= raw.size()) return 0;
  char name = raw[j + 1];
  for (const auto& e : kEscapes) {
    if (e.name == name) {
      AppendRune(*decoded, e.rune);
      return 2;
    }
  }
  size_t digits = name == 'x' ? 2 : name == 'u' ? 4 : name == 'U' ? 8 : 0;
  if (digits == 0 || j + 2 + digits > raw.size()) return 0;
  char32_t r = 0;
  for (size_t k = 0; k < digits; ++k) {
    int d = FromHex(raw[j + 2 + k]);
    if (d < 0) return 0;
    r = r << 4 | static_cast<char32_t>(d);
  }
  AppendRune(*decoded, r);
  return 2 + digits;
}

}  // namespace

size_t SourceOffset(std::string_view file, const ScalarSource& s, size_t valueOffset) {
  std::string_view raw = file.substr(s.start, s.end > s.start ? s.end - s.start : 0);
  std::string_view value = s.value;
  // Where the content starts: after the header line of a block scalar (its
  // indicators and a comment may stand there), after an opening quote.
  size_t j = 0;
  if (s.style == ScalarStyle::kLiteral || s.style == ScalarStyle::kFolded) {
    size_t nl = raw.find('\n');
    j = nl == std::string_view::npos ? raw.size() : nl + 1;
  } else if (s.style != ScalarStyle::kPlain) {
    j = raw.empty() ? 0 : 1;
  }
  const size_t contentStart = s.start + j;
  size_t contentEnd = j;  // just after the last value byte that is not blank
  std::string decoded;
  // Each value byte is matched to the raw byte it comes from. Raw bytes that
  // make no value byte (indentation, a folded line break's blanks, the
  // second quote of '' in single quotes) are skipped; a value's space or
  // line feed that folding made out of a line break matches the break.
  for (size_t i = 0; i < value.size();) {
    char v = value[i];
    if (s.style == ScalarStyle::kDoubleQuoted && j < raw.size() && raw[j] == '\\') {
      size_t n = Escape(raw, j, &decoded);
      if (n == 0) {
        // An escaped line break: the break and the next line's indentation
        // make nothing.
        size_t k = j + 1;
        if (k < raw.size() && (raw[k] == '\r' || raw[k] == '\n')) {
          while (k < raw.size() && IsBlankOrBreak(raw[k])) ++k;
          j = k;
          continue;
        }
        return contentStart;
      }
      if (value.substr(i, decoded.size()) != decoded) return contentStart;
      if (valueOffset < i + decoded.size()) return s.start + j;
      i += decoded.size();
      j += n;
      contentEnd = j;
      continue;
    }
    if (j < raw.size() && raw[j] == v) {
      if (i == valueOffset) return s.start + j;
      ++i;
      ++j;
      if (!IsBlankOrBreak(v)) contentEnd = j;
      continue;
    }
    if ((v == ' ' || v == '\n') && j < raw.size() && (raw[j] == '\n' || raw[j] == '\r')) {
      // Folding made this byte out of the line break at j.
      if (i == valueOffset) return s.start + j;
      ++i;
      continue;
    }
    // Skip what makes no value byte, then the byte must match.
    while (j < raw.size() &&
           (IsBlankOrBreak(raw[j]) || (s.style == ScalarStyle::kSingleQuoted && raw[j] == '\''))) {
      ++j;
    }
    bool escape = s.style == ScalarStyle::kDoubleQuoted && j < raw.size() && raw[j] == '\\';
    if (j >= raw.size() || (raw[j] != v && !escape)) return contentStart;
  }
  return s.start + contentEnd;
}

}  // namespace promsplit::cli

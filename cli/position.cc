#include "position.h"

#include <cstdio>
#include <vector>

#include "base/utf8.h"

namespace promsplit::cli {
namespace {

// Wider lines are shown as a window of this many characters.
constexpr size_t kExcerptWidth = 76;

}  // namespace

size_t CountChars(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    i += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : DecodeRune(s.substr(i)).width;
  }
  return n;
}

TextPosition PositionOf(std::string_view text, size_t offset) {
  if (offset > text.size()) offset = text.size();
  TextPosition p;
  p.line = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++p.line;
      p.lineStart = i + 1;
    }
  }
  p.column = CountChars(text.substr(p.lineStart, offset - p.lineStart)) + 1;
  return p;
}

std::string_view LineAt(std::string_view text, size_t lineStart) {
  std::string_view rest = text.substr(lineStart < text.size() ? lineStart : text.size());
  std::string_view line = rest.substr(0, rest.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

void AppendExcerpt(std::string& out, std::string_view line, size_t column, size_t lineNumber) {
  // The line as characters, each shown as itself or as U+FFFD.
  struct Char {
    size_t at, width;
    bool shown;  // false: U+FFFD stands for it
  };
  std::vector<Char> chars;
  for (size_t i = 0; i < line.size();) {
    auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x80) {
      chars.push_back({i, 1, c >= 0x20 && c != 0x7F ? true : c == '\t'});
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(line.substr(i));
    bool valid = !(d.rune == kRuneError && d.width == 1) && !(d.rune >= 0x80 && d.rune < 0xA0);
    chars.push_back({i, d.width, valid});
    i += d.width;
  }
  size_t caret = column > 0 ? column - 1 : 0;  // index into chars
  size_t from = 0, to = chars.size();
  if (to > kExcerptWidth) {
    from = caret > kExcerptWidth / 2 ? caret - kExcerptWidth / 2 : 0;
    to = from + kExcerptWidth < chars.size() ? from + kExcerptWidth : chars.size();
    if (to - from < kExcerptWidth) from = to - kExcerptWidth;
  }
  char gutter[32];
  int width = std::snprintf(gutter, sizeof gutter, "%5zu", lineNumber);
  out.append(gutter, static_cast<size_t>(width));
  out += " | ";
  std::string marks;  // the caret line's text under the shown characters
  if (from > 0) {
    out += "\xE2\x80\xA6";  // …
    marks += ' ';
  }
  for (size_t k = from; k < to; ++k) {
    const Char& c = chars[k];
    if (c.shown) {
      out.append(line.substr(c.at, c.width));
    } else {
      out += "\xEF\xBF\xBD";
    }
    if (k < caret) marks += line[c.at] == '\t' ? '\t' : ' ';
  }
  if (to < chars.size()) out += "\xE2\x80\xA6";
  out += '\n';
  out.append(static_cast<size_t>(width), ' ');
  out += " | ";
  out += marks;
  out += "^\n";
}

}  // namespace promsplit::cli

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

namespace {

// A character of an excerpt, shown as itself or as U+FFFD.
struct ExcerptChar {
  size_t at, width;
  bool shown;  // false: U+FFFD stands for it
};

ExcerptChar DecodeExcerptChar(std::string_view line, size_t i) {
  auto c = static_cast<unsigned char>(line[i]);
  if (c < 0x80) return {i, 1, c >= 0x20 && c != 0x7F ? true : c == '\t'};
  DecodedRune d = DecodeRune(line.substr(i));
  bool valid = !(d.rune == kRuneError && d.width == 1) && !(d.rune >= 0x80 && d.rune < 0xA0);
  return {i, d.width, valid};
}

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

void AppendExcerpt(std::string& out, std::string_view line, size_t column, size_t lineNumber,
                   size_t caretAt) {
  const size_t caret = column > 0 ? column - 1 : 0;  // the caret's character index
  if (caretAt > line.size()) caretAt = line.size();
  // The characters from up to kExcerptWidth before the caret to up to
  // kExcerptWidth after it. Decoding starts at a byte that no character
  // before it can reach into (none but continuation bytes do), far enough
  // back for that many characters of up to four bytes.
  size_t back = caret < kExcerptWidth ? caret : kExcerptWidth;
  size_t start = caretAt > 4 * (back + 1) ? caretAt - 4 * (back + 1) : 0;
  while (start > 0 && start < caretAt && IsContinuationByte(line[start])) ++start;
  std::vector<ExcerptChar> chars;
  size_t i = start;
  while (i < caretAt) {
    chars.push_back(DecodeExcerptChar(line, i));
    i += chars.back().width;
  }
  if (chars.size() > back) chars.erase(chars.begin(), chars.end() - static_cast<ptrdiff_t>(back));
  const size_t first = caret - chars.size();  // the index of chars[0]
  size_t after = 0;
  while (i < line.size() && after <= kExcerptWidth) {
    chars.push_back(DecodeExcerptChar(line, i));
    i += chars.back().width;
    ++after;
  }
  // The line's length in characters, when the scan reached its end; else
  // more than the window holds.
  const bool whole = i >= line.size();
  const size_t n = whole ? caret + after : caret + kExcerptWidth + 1;
  size_t from = 0, to = n;
  if (n > kExcerptWidth) {
    from = caret > kExcerptWidth / 2 ? caret - kExcerptWidth / 2 : 0;
    to = from + kExcerptWidth < n ? from + kExcerptWidth : n;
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
    if (k < first || k - first >= chars.size()) continue;  // past what the caret's column allows
    const ExcerptChar& c = chars[k - first];
    if (c.shown) {
      out.append(line.substr(c.at, c.width));
    } else {
      out += "\xEF\xBF\xBD";
    }
    if (k < caret) marks += line[c.at] == '\t' ? '\t' : ' ';
  }
  if (to < n) out += "\xE2\x80\xA6";
  out += '\n';
  out.append(static_cast<size_t>(width), ' ');
  out += " | ";
  out += marks;
  out += "^\n";
}

}  // namespace promsplit::cli

#include "rules/file_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"
#include "position.h"

namespace promsplit::cli {

namespace {

size_t CharWidth(std::string_view text, size_t at) {
  return static_cast<unsigned char>(text[at]) < 0x80 ? 1 : DecodeRune(text.substr(at)).width;
}

// Whether text[from, to) holds only ASCII bytes, eight at a time.
bool AllAscii(std::string_view text, size_t from, size_t to) {
  uint64_t high = 0;
  for (; from + 8 <= to; from += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + from, 8);
    high |= word;
  }
  for (; from < to; ++from) high |= static_cast<unsigned char>(text[from]);
  return (high & 0x8080808080808080u) == 0;
}

}  // namespace

FileText::FileText(std::string text) : text_(std::move(text)) {
  // A byte-order mark is not part of the first line's columns.
  starts_.push_back(text_.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  for (size_t i = 0; i < text_.size(); ++i) {
    char c = text_[i];
    if (c == '\n' || (c == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n'))) {
      starts_.push_back(i + 1);
    } else if (c == '\xC2' && i + 1 < text_.size() && text_[i + 1] == '\x85') {
      starts_.push_back(i + 2);
    } else if (c == '\xE2' && i + 2 < text_.size() && text_[i + 1] == '\x80' &&
               (text_[i + 2] == '\xA8' || text_[i + 2] == '\xA9')) {
      starts_.push_back(i + 3);
    }
  }
  // Line breaks are whole characters, so counting from the start of the
  // text or of a line meets the same boundaries.
  marks_.reserve(text_.size() / kMarkBytes + 1);
  size_t chars = 0;
  for (size_t i = 0; i < text_.size();) {
    size_t end = std::min(text_.size(), (marks_.size() + 1) * kMarkBytes);
    CharMark mark{i, chars, AllAscii(text_, i, end)};
    if (mark.ascii) {
      chars += end - i;
      i = end;
    } else {
      // The last character may reach past the block: the next mark is at
      // the boundary after it.
      for (; i < end; ++chars) i += CharWidth(text_, i);
    }
    marks_.push_back(mark);
  }
  if (marks_.empty()) marks_.push_back({0, 0, true});
}

size_t FileText::charsBefore(size_t offset) const {
  if (offset > text_.size()) offset = text_.size();
  size_t k = offset / kMarkBytes;
  if (k >= marks_.size()) k = marks_.size() - 1;
  while (k > 0 && marks_[k].at > offset) --k;
  const CharMark& m = marks_[k];
  if (m.ascii) return m.chars + (offset - m.at);
  return m.chars + CountChars(std::string_view(text_).substr(m.at, offset - m.at));
}

size_t FileText::OffsetOf(size_t line, size_t column) const {
  if (line >= starts_.size()) return text_.size();
  size_t target = charsBefore(starts_[line]) + column;
  // The last mark at or before the target character, then on from there.
  auto mark = std::upper_bound(marks_.begin(), marks_.end(), target,
                               [](size_t chars, const CharMark& m) { return chars < m.chars; });
  --mark;
  size_t next = mark + 1 < marks_.end() ? (mark + 1)->at : text_.size();
  if (mark->ascii && target - mark->chars <= next - mark->at)
    return mark->at + (target - mark->chars);
  size_t at = mark->at;
  for (size_t k = mark->chars; k < target && at < text_.size(); ++k) at += CharWidth(text_, at);
  return at;
}

void FileText::PositionOf(size_t offset, size_t* line, size_t* column) const {
  size_t k = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                 starts_.begin());
  if (k == 0) k = 1;  // before the end of a byte-order mark
  *line = k;
  size_t from = starts_[k - 1];
  *column = offset > from ? charsBefore(offset) - charsBefore(from) + 1 : 1;
}

size_t FileText::ColumnOffset(size_t line, size_t offset) const {
  if (line == 0 || line > starts_.size() || offset < starts_[line - 1]) return 0;
  return offset - starts_[line - 1];
}

std::string_view FileText::Line(size_t line) const {
  if (line == 0 || line > starts_.size()) return {};
  size_t from = starts_[line - 1];
  size_t to = line < starts_.size() ? starts_[line] : text_.size();
  std::string_view s = std::string_view(text_).substr(from, to - from);
  // Without its line break, whichever it is.
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  if (s.ends_with("\xC2\x85")) s.remove_suffix(2);
  if (s.ends_with("\xE2\x80\xA8") || s.ends_with("\xE2\x80\xA9")) s.remove_suffix(3);
  return s;
}

}  // namespace promsplit::cli

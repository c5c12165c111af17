// A rule file's text with its lines, to turn the YAML library's marks and
// byte offsets into lines and columns.
#ifndef PROMSPLIT_CLI_RULES_FILE_TEXT_H_
#define PROMSPLIT_CLI_RULES_FILE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace promsplit::cli {

// The text of a file with its lines as YAML counts them (line feeds,
// carriage returns, CR LF, and U+0085, U+2028, U+2029), to turn libyaml's
// marks and byte offsets into lines and columns. Each costs O(log n) and
// a few hundred bytes of decoding, wherever it falls in the file: a file of
// a hundred thousand rules, or of one long line, asks for every rule's.
class FileText {
 public:
  explicit FileText(std::string text);
  const std::string& text() const { return text_; }
  // The byte offset of a 0-based line and a column in characters, as
  // libyaml's marks count them.
  size_t OffsetOf(size_t line, size_t column) const;
  // The 1-based line and column of a byte offset.
  void PositionOf(size_t offset, size_t* line, size_t* column) const;
  // The 1-based line's text, without its line break, and the byte of it
  // where offset stands (0 before the line).
  std::string_view Line(size_t line) const;
  size_t ColumnOffset(size_t line, size_t offset) const;

 private:
  // The characters before offset, an invalid byte counting as one.
  size_t charsBefore(size_t offset) const;

  std::string text_;
  std::vector<size_t> starts_;  // byte offset of each line
  // Every kMarkBytes bytes, the first character boundary there or after it
  // and the characters before it: a count from the nearest mark decodes a
  // few hundred bytes at most, and none when they are all ASCII, as most
  // rule files are.
  static constexpr size_t kMarkBytes = 256;
  struct CharMark {
    size_t at, chars;
    bool ascii;  // up to the next mark, every byte is a character
  };
  std::vector<CharMark> marks_;
};

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULES_FILE_TEXT_H_

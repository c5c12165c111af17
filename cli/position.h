// Where an error stands in a text, as people and editors count: lines from
// 1, split at line feeds; columns from 1, in characters, an invalid UTF-8
// byte counting as one (as the library's own decoding counts it).
#ifndef PROMSPLIT_CLI_POSITION_H_
#define PROMSPLIT_CLI_POSITION_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace promsplit::cli {

struct TextPosition {
  size_t line = 0;
  size_t column = 0;
  size_t lineStart = 0;  // byte offset of the line's first byte
};

// The position of the byte offset (at most text.size()) in text.
TextPosition PositionOf(std::string_view text, size_t offset);

// The line of text that starts at lineStart, without its line feed (and
// without a carriage return before it).
std::string_view LineAt(std::string_view text, size_t lineStart);

// The number of characters in s.
size_t CountChars(std::string_view s);

// Appends what a compiler prints under a diagnostic: the source line with
// its number in a gutter, then a caret under column (1-based characters),
// the character that starts at byte caretAt of line. Invalid bytes and
// control characters show as U+FFFD so the caret stays aligned; a long
// line is cut to a window around the caret, and only that window is
// looked at, so a diagnostic on a line of any length costs the same.
void AppendExcerpt(std::string& out, std::string_view line, size_t column, size_t lineNumber,
                   size_t caretAt);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_POSITION_H_

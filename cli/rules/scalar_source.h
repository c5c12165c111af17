// A YAML scalar with the raw text it was read from, and the way back from a
// byte of its value to the byte of the file it came from. The YAML library
// gives the value and where the scalar starts and ends; this retraces how
// its style turned the raw text into the value: the indentation and the
// header of block scalars, line folding, quotes and escapes.
#ifndef PROMSPLIT_CLI_RULES_SCALAR_SOURCE_H_
#define PROMSPLIT_CLI_RULES_SCALAR_SOURCE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace promsplit::cli {

enum class ScalarStyle { kPlain, kSingleQuoted, kDoubleQuoted, kLiteral, kFolded };

struct ScalarSource {
  std::string value;
  ScalarStyle style = ScalarStyle::kPlain;
  size_t start = 0, end = 0;  // the raw text: [start, end) of the file
};

// The byte offset in file of value byte valueOffset of s (at most
// value.size(), which stands for the end of the value: the place just
// after its last character that is not a space or line break). When the
// value cannot be retraced, the start of the scalar's content.
size_t SourceOffset(std::string_view file, const ScalarSource& s, size_t valueOffset);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULES_SCALAR_SOURCE_H_

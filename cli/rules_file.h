// A rule file read with libyaml: the usual layout
//
//   groups:
//     - name: G
//       rules:
//         - alert: NAME      (or record: NAME)
//           expr: QUERY      (a plain, quoted or block scalar)
//
// Every expr keeps where its scalar stands in the file, so that a place in
// the expression can be traced back to a line and column of the file.
#ifndef PROMSPLIT_CLI_RULES_FILE_H_
#define PROMSPLIT_CLI_RULES_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "scalar_source.h"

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

struct Rule {
  std::string group;
  std::string kind;  // "alert" or "record"
  std::string name;
  size_t offset = 0;  // where the rule's mapping starts
  bool hasExpr = false;
  ScalarSource expr;
};

// A problem of the file's layout (valid YAML, but not a rule file), at a
// byte offset of the file.
struct LayoutProblem {
  std::string message;
  std::string group;  // "" when not inside a group
  size_t offset = 0;
};

struct RulesFile {
  std::vector<Rule> rules;
  std::vector<LayoutProblem> problems;
};

// What reading a rule file may cost beyond the file itself. Aliases let a
// few bytes stand for a rule, a list of rules or a group again and again:
// the rules they expand to (each rule's text, each mapping entry looked at
// 16 bytes) may hold at most kExpansionPerByte times the file plus
// kExpansionBase bytes. And the YAML library takes time quadratic in the
// depth of nested flow collections (`{a: {a: …}}`), so the load stops at
// the first one deeper than kMaxFlowDepth.
inline constexpr size_t kExpansionPerByte = 16;
inline constexpr size_t kExpansionBase = size_t{1} << 20;
inline constexpr size_t kMaxFlowDepth = 100;

// Reads the rule file in file. False when it cannot be read as one: not
// valid YAML, nested too deeply, or aliased past the bound above, with why
// in *message and where it stands in *offset (std::string::npos: nowhere
// in particular).
//
// Merge keys (`<<: *base`, or a list of such) are resolved as the rule
// loader of the monitoring server resolves them: a key given in the
// mapping itself wins over a merged one, and earlier mappings of a list win
// over later ones. A key given twice in one mapping, anywhere in the file,
// is a problem of the layout, as that loader refuses it.
bool LoadRulesFile(const FileText& file, RulesFile* out, std::string* message, size_t* offset);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULES_FILE_H_

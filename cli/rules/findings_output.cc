/*
 * Renders check's findings and rule outcomes in the human, GitHub and JSON forms. FindingsOutput
 * holds the current file, set by File before the calls about it, and builds each record in text_,
 * which Report, Rule and TreeHeader clear first and then write to out_ in one piece. A position
 * comes from FileText::PositionOf only when there is a file and the offset is not kWholeFile;
 * otherwise the line stays 0, which means no place, and the line, column and excerpt are left out.
 */
#include "rules/findings_output.h"

#include "base/json.h"
#include "json_members.h"
#include "position.h"
#include "visible.h"

namespace promsplit::cli {
namespace {

// A workflow command's text: its message escapes %, CR and LF; a property
// (the file) also the : and , that would end it.
void AppendGithub(std::string& out, std::string_view s, bool property) {
  for (char c : s) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        // Outside a property a colon or comma is kept as it is, since only the property list ends
        // at them.
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
    }
  }
}

std::string_view SeverityWord(Severity s) {
  return s == Severity::kError ? "error" : "warning";
}

// "(group G, alert A)", "(group G)" or "".
std::string Context(const Finding& f) {
  if (f.group.empty() && f.kind.empty()) return {};
  std::string out = "(";
  if (!f.group.empty()) out += "group " + f.group;
  if (!f.kind.empty()) {
    if (!f.group.empty()) out += ", ";
    out += f.kind;
    out += ' ';
    // A rule without a name still shows as "(unnamed)", so its kind never stands alone.
    out += f.name.empty() ? "(unnamed)" : f.name;
  }
  out += ')';
  return out;
}

// Where a rule's failure to split stands in the file: its place in the
// expression, or the expression's start for an error that has none.
size_t FailureOffset(const FileText& file, const cli::Rule& r, const Outcome& o) {
  // Otherwise SourceOffset maps the offset within the expr's value to a byte of the file.
  if (o.offset == kNoOffset) return r.expr.start;
  return SourceOffset(file.text(), r.expr, o.offset);
}

}  // namespace

Finding SplitFailure(const FileText& file, const cli::Rule& r, const Outcome& o) {
  Finding f;
  f.offset = FailureOffset(file, r, o);
  f.message = o.message;
  f.hint = o.hint;
  f.group = r.group;
  f.kind = r.kind;
  f.name = r.name;
  return f;
}

// Names and messages come from the file: what a terminal would act on is
// escaped.
void AppendHumanFinding(std::string& out, std::string_view name, const FileText* file,
                        const Finding& f) {
  size_t line = 0, column = 0;
  if (file != nullptr && f.offset != kWholeFile) file->PositionOf(f.offset, &line, &column);
  AppendVisible(out, name);
  if (line > 0) out += ':' + std::to_string(line) + ':' + std::to_string(column);
  out += ": ";
  out += SeverityWord(f.severity);
  out += ": ";
  AppendVisible(out, f.message);
  std::string context = Context(f);
  if (!context.empty()) {
    out += ' ';
    AppendVisible(out, context);
  }
  out += '\n';
  if (line > 0) {
    // ColumnOffset gives the byte of the line where the caret goes.
    AppendExcerpt(out, file->Line(line), column, line, file->ColumnOffset(line, f.offset));
  }
  AppendNote(out, name, f.hint);
}

void FindingsOutput::Report(const Finding& f, size_t exprOffset) {
  text_.clear();
  // Github and Json append to the cleared text_, so each call writes only its own record.
  switch (format_) {
    case CheckFormat::kHuman:
      AppendHumanFinding(text_, name_, file_, f);
      break;
    case CheckFormat::kGithub:
      Github(f);
      break;
    case CheckFormat::kJson:
      Json(f, exprOffset);
      break;
  }
  out_.Write(text_);
}

void FindingsOutput::Github(const Finding& f) {
  size_t line = 0, column = 0;
  if (file_ != nullptr && f.offset != kWholeFile) file_->PositionOf(f.offset, &line, &column);
  text_ += "::";
  text_ += SeverityWord(f.severity);
  text_ += " file=";
  AppendGithub(text_, name_, true);
  // Without a place the annotation names only the file.
  if (line > 0) text_ += ",line=" + std::to_string(line) + ",col=" + std::to_string(column);
  text_ += "::";
  std::string message;
  AppendVisible(message, f.message);
  std::string context = Context(f);
  if (!context.empty()) {
    message += ' ';
    AppendVisible(message, context);
  }
  // The hint goes on a second line of the message; AppendGithub turns that line feed into %0A, so
  // the command stays on one line.
  if (!f.hint.empty()) {
    message += '\n';
    AppendVisible(message, f.hint);
  }
  AppendGithub(text_, message, false);
  text_ += '\n';
}

void FindingsOutput::Json(const Finding& f, size_t exprOffset) {
  size_t line = 0, column = 0;
  if (file_ != nullptr && f.offset != kWholeFile) file_->PositionOf(f.offset, &line, &column);
  text_ += "{\"file\":";
  AppendJsonString(text_, name_);
  if (!f.group.empty()) AppendJsonMember(text_, "group", f.group);
  if (!f.kind.empty()) {
    AppendJsonMember(text_, "kind", f.kind);
    AppendJsonMember(text_, "name", f.name);
  }
  text_ += ",\"";
  // The severity word is the member's key, so the object is either "error" or "warning".
  text_ += SeverityWord(f.severity);
  text_ += "\":{\"message\":";
  AppendJsonString(text_, f.message);
  // "offset" appears only for a finding within a rule's expression.
  if (exprOffset != kNoOffset) AppendJsonCount(text_, "offset", exprOffset);
  if (line > 0) {
    AppendJsonCount(text_, "line", line);
    AppendJsonCount(text_, "column", column);
  }
  AppendJsonMemberOrNull(text_, "hint", f.hint);
  text_ += "}}\n";
}

void FindingsOutput::Rule(const cli::Rule& r, const Outcome& o) {
  text_.clear();
  const FileText& file = *file_;
  // Outside JSON a successful rule writes nothing, and a failure goes through Report, which clears
  // and writes text_ itself.
  if (format_ != CheckFormat::kJson) {
    if (!o.ok) Report(SplitFailure(file, r, o));
    return;
  }
  size_t line = 0, column = 0, ruleLine, ruleColumn;
  // On success line and column stay 0 and are not written; only a failure needs them.
  if (!o.ok) file.PositionOf(FailureOffset(file, r, o), &line, &column);
  file.PositionOf(r.offset, &ruleLine, &ruleColumn);
  text_ += "{\"file\":";
  AppendJsonString(text_, name_);
  AppendJsonMember(text_, "group", r.group);
  AppendJsonMember(text_, "kind", r.kind);
  AppendJsonMember(text_, "name", r.name);
  AppendJsonCount(text_, "line", ruleLine);
  AppendJsonMember(text_, "expr", r.expr.value);
  if (o.ok) {
    text_ += ",\"tree\":";
    text_ += o.document;
  } else {
    text_ += ",\"error\":{\"message\":";
    AppendJsonString(text_, o.message);
    // An error with no place gets a null offset, while its line and column still point at the
    // expr's start.
    if (o.offset == kNoOffset) {
      text_ += ",\"offset\":null";
    } else {
      AppendJsonCount(text_, "offset", o.offset);
    }
    AppendJsonCount(text_, "line", line);
    AppendJsonCount(text_, "column", column);
    AppendJsonMemberOrNull(text_, "hint", o.hint);
    text_ += '}';
  }
  text_ += "}\n";
  out_.Write(text_);
}

void FindingsOutput::TreeHeader(const cli::Rule& r) {
  text_.clear();
  // trees_ counts the headers written, so an empty line separates each rule's tree from the one
  // before.
  if (trees_++ > 0) text_ += '\n';
  size_t line, column;
  file_->PositionOf(r.offset, &line, &column);
  AppendVisible(text_, name_);
  text_ += ':' + std::to_string(line) + ": group ";
  AppendVisible(text_, r.group);
  text_ += ", " + r.kind + ' ';
  AppendVisible(text_, r.name);
  text_ += '\n';
  out_.Write(text_);
}

}  // namespace promsplit::cli

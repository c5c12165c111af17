#include "rules/findings_output.h"

#include "base/json.h"
#include "position.h"
#include "visible.h"

namespace promsplit::cli {
namespace {

void AppendJsonNumber(std::string& out, std::string_view key, size_t n) {
  out += ",\"";
  out += key;
  out += "\":";
  out += std::to_string(n);
}

void AppendJsonMember(std::string& out, std::string_view key, std::string_view value) {
  out += ",\"";
  out += key;
  out += "\":";
  AppendJsonString(out, value);
}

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

}  // namespace

std::string FindingsOutput::Context(const Finding& f) {
  if (f.group.empty() && f.kind.empty()) return {};
  std::string out = "(";
  if (!f.group.empty()) out += "group " + f.group;
  if (!f.kind.empty()) {
    if (!f.group.empty()) out += ", ";
    out += f.kind;
    out += ' ';
    out += f.name.empty() ? "(unnamed)" : f.name;
  }
  out += ')';
  return out;
}

void FindingsOutput::Report(const Finding& f, size_t exprOffset) {
  text_.clear();
  switch (format_) {
    case CheckFormat::kHuman:
      Human(f);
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

// Names and messages come from the file: what a terminal would act on is
// escaped.
void FindingsOutput::Human(const Finding& f) {
  size_t line = 0, column = 0;
  if (file_ != nullptr && f.offset != kWholeFile) file_->PositionOf(f.offset, &line, &column);
  AppendVisible(text_, name_);
  if (line > 0) text_ += ':' + std::to_string(line) + ':' + std::to_string(column);
  text_ += ": ";
  text_ += SeverityWord(f.severity);
  text_ += ": ";
  AppendVisible(text_, f.message);
  std::string context = Context(f);
  if (!context.empty()) {
    text_ += ' ';
    AppendVisible(text_, context);
  }
  text_ += '\n';
  if (line > 0) {
    AppendExcerpt(text_, file_->Line(line), column, line, file_->ColumnOffset(line, f.offset));
  }
  if (!f.hint.empty()) {
    AppendVisible(text_, name_);
    text_ += ": note: ";
    AppendVisible(text_, f.hint);
    text_ += '\n';
  }
}

void FindingsOutput::Github(const Finding& f) {
  size_t line = 0, column = 0;
  if (file_ != nullptr && f.offset != kWholeFile) file_->PositionOf(f.offset, &line, &column);
  text_ += "::";
  text_ += SeverityWord(f.severity);
  text_ += " file=";
  AppendGithub(text_, name_, true);
  if (line > 0) text_ += ",line=" + std::to_string(line) + ",col=" + std::to_string(column);
  text_ += "::";
  std::string message;
  AppendVisible(message, f.message);
  std::string context = Context(f);
  if (!context.empty()) {
    message += ' ';
    AppendVisible(message, context);
  }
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
  text_ += SeverityWord(f.severity);
  text_ += "\":{\"message\":";
  AppendJsonString(text_, f.message);
  if (exprOffset != kNoOffset) AppendJsonNumber(text_, "offset", exprOffset);
  if (line > 0) {
    AppendJsonNumber(text_, "line", line);
    AppendJsonNumber(text_, "column", column);
  }
  if (f.hint.empty()) {
    text_ += ",\"hint\":null";
  } else {
    AppendJsonMember(text_, "hint", f.hint);
  }
  text_ += "}}\n";
}

void FindingsOutput::Rule(const cli::Rule& r, const Outcome& o) {
  text_.clear();
  const FileText& file = *file_;
  size_t at = SourceOffset(file.text(), r.expr, o.ok || o.offset == kNoOffset ? 0 : o.offset);
  if (!o.ok && o.offset == kNoOffset) at = r.expr.start;
  if (format_ != CheckFormat::kJson) {
    if (o.ok) return;
    Finding f;
    f.offset = at;
    f.message = o.message;
    f.hint = o.hint;
    f.group = r.group;
    f.kind = r.kind;
    f.name = r.name;
    Report(f);
    return;
  }
  size_t line, column, ruleLine, ruleColumn;
  file.PositionOf(at, &line, &column);
  file.PositionOf(r.offset, &ruleLine, &ruleColumn);
  text_ += "{\"file\":";
  AppendJsonString(text_, name_);
  AppendJsonMember(text_, "group", r.group);
  AppendJsonMember(text_, "kind", r.kind);
  AppendJsonMember(text_, "name", r.name);
  AppendJsonNumber(text_, "line", ruleLine);
  AppendJsonMember(text_, "expr", r.expr.value);
  if (o.ok) {
    text_ += ",\"tree\":";
    text_ += o.document;
  } else {
    text_ += ",\"error\":{\"message\":";
    AppendJsonString(text_, o.message);
    if (o.offset == kNoOffset) {
      text_ += ",\"offset\":null";
    } else {
      AppendJsonNumber(text_, "offset", o.offset);
    }
    AppendJsonNumber(text_, "line", line);
    AppendJsonNumber(text_, "column", column);
    if (o.hint.empty()) {
      text_ += ",\"hint\":null";
    } else {
      AppendJsonMember(text_, "hint", o.hint);
    }
    text_ += '}';
  }
  text_ += "}\n";
  out_.Write(text_);
}

void FindingsOutput::TreeHeader(const cli::Rule& r) {
  text_.clear();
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

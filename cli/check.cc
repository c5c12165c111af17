#include "check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/json.h"
#include "input.h"
#include "position.h"
#include "report.h"
#include "rules_file.h"
#include "utf16.h"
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

// Reports for one file, as diagnostics or as JSON objects.
class Reporter {
 public:
  Reporter(const std::string& name, bool json, Output& out) : name_(name), json_(json), out_(out) {}

  // An error at a byte offset of file (kNoOffset: of the file as a whole);
  // context is "(group G, alert A)" or "".
  void Error(const FileText* file, size_t offset, std::string_view message,
             std::string_view context) {
    text_.clear();
    size_t line = 0, column = 0;
    if (file != nullptr && offset != kNoOffset) file->PositionOf(offset, &line, &column);
    if (json_) {
      text_ += "{\"file\":";
      AppendJsonString(text_, name_);
      text_ += ",\"error\":{\"message\":";
      AppendJsonString(text_, message);
      if (line > 0) {
        AppendJsonNumber(text_, "line", line);
        AppendJsonNumber(text_, "column", column);
      }
      text_ += "}}\n";
    } else {
      Header(line, column, message, context);
      if (file != nullptr && line > 0) {
        AppendExcerpt(text_, file->Line(line), column, line, file->ColumnOffset(line, offset));
      }
    }
    out_.Write(text_);
  }

  // The outcome of one rule.
  void Rule(const FileText& file, const cli::Rule& r, const Outcome& o) {
    text_.clear();
    size_t at = SourceOffset(file.text(), r.expr, o.ok || o.offset == kNoOffset ? 0 : o.offset);
    if (!o.ok && o.offset == kNoOffset) at = r.expr.start;
    size_t line, column;
    file.PositionOf(at, &line, &column);
    if (json_) {
      size_t ruleLine, ruleColumn;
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
    } else if (!o.ok) {
      std::string context = "(group " + r.group + ", " + r.kind + " " + r.name + ")";
      Header(line, column, o.message, context);
      AppendExcerpt(text_, file.Line(line), column, line, file.ColumnOffset(line, at));
      if (!o.hint.empty()) {
        AppendVisible(text_, name_);
        text_ += ": note: ";
        AppendVisible(text_, o.hint);
        text_ += '\n';
      }
    }
    out_.Write(text_);
  }

 private:
  // Names and messages come from the file: what a terminal would act on is
  // escaped.
  void Header(size_t line, size_t column, std::string_view message, std::string_view context) {
    AppendVisible(text_, name_);
    if (line > 0) text_ += ':' + std::to_string(line) + ':' + std::to_string(column);
    text_ += ": error: ";
    AppendVisible(text_, message);
    if (!context.empty()) {
      text_ += ' ';
      AppendVisible(text_, context);
    }
    text_ += '\n';
  }

  const std::string& name_;
  bool json_;
  Output& out_;
  std::string text_;
};

}  // namespace

int RunCheck(const Options& opts, Output& out) {
  int status = 0;
  Outcome o;
  for (const std::string& path : opts.files) {
    std::string name = path == "-" ? "<stdin>" : path;
    Reporter report(name, opts.checkJson, out);
    std::string text;
    ReadStatus read = ReadStatus::kFailed;
    {
      InputFile in(path);
      if (in.get() != nullptr) read = ReadAll(in.get(), &text);
    }
    if (read != ReadStatus::kOk) {
      report.Error(nullptr, kNoOffset,
                   std::string("cannot read the file: ") +
                       (read == ReadStatus::kTooLarge ? kInputTooLarge : std::strerror(errno)),
                   "");
      status = 2;
      continue;
    }
    std::string message;
    if (!DecodeUtf16(&text, &message)) {
      report.Error(nullptr, kNoOffset, message, "");
      status = 2;
      continue;
    }
    FileText file(std::move(text));
    RulesFile rules;
    size_t offset = 0;
    if (!LoadRulesFile(file, &rules, &message, &offset)) {
      report.Error(&file, offset == std::string::npos ? kNoOffset : offset, message, "");
      status = 2;
      continue;
    }
    for (const LayoutProblem& p : rules.problems) {
      report.Error(&file, p.offset, p.message, p.group.empty() ? "" : "(group " + p.group + ")");
      if (status == 0) status = 1;
    }
    for (const Rule& r : rules.rules) {
      Split(r.expr.value, &o);
      if (!o.ok && status == 0) status = 1;
      report.Rule(file, r, o);
      if (out.failed()) return 1;
    }
  }
  return status;
}

}  // namespace promsplit::cli

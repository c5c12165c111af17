#include "rule_lookup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "position.h"
#include "read_file.h"
#include "utf16.h"

namespace promsplit::cli {
namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool AllDigits(std::string_view s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool FindRule(std::string_view spec, FoundRule* out, std::string* problem) {
  size_t colon = spec.find(':');
  while (colon != std::string_view::npos && !IsFile(std::string(spec.substr(0, colon)))) {
    colon = spec.find(':', colon + 1);
  }
  if (colon == std::string_view::npos) {
    *problem = "--rule wants FILE:NAME, and no FILE of '" + std::string(spec) +
               "' is a file (before one of its colons)";
    return false;
  }
  out->path = std::string(spec.substr(0, colon));
  std::string_view name = spec.substr(colon + 1);
  std::string text;
  if (!ReadFile(out->path, &text)) {
    *problem = out->path + ": " + std::strerror(errno);
    return false;
  }
  std::string message;
  if (!DecodeUtf16(&text, &message)) {
    *problem = out->path + ": " + message;
    return false;
  }
  out->file = std::make_unique<FileText>(std::move(text));
  RulesFile rules;
  size_t offset = 0;
  if (!LoadRulesFile(*out->file, &rules, &message, &offset)) {
    *problem = out->path;
    if (offset != std::string::npos) {
      size_t line, column;
      out->file->PositionOf(offset, &line, &column);
      *problem += ':';
      *problem += std::to_string(line);
      *problem += ':';
      *problem += std::to_string(column);
    }
    *problem += ": invalid YAML: " + message;
    return false;
  }
  std::vector<const Rule*> found;
  for (const Rule& r : rules.rules) {
    if (r.name == name) found.push_back(&r);
  }
  if (found.empty() && AllDigits(name)) {
    for (const Rule& r : rules.rules) {
      size_t line, column;
      out->file->PositionOf(r.offset, &line, &column);
      if (std::to_string(line) == name) found.push_back(&r);
    }
  }
  if (found.size() == 1 && found[0]->hasExpr) {
    out->rule = *found[0];
    return true;
  }
  if (found.size() == 1) {
    *problem = out->path + ": the rule '" + std::string(name) + "' has no expr";
  } else if (found.empty()) {
    *problem = out->path + " has no rule named '" + std::string(name) + "'";
  } else {
    *problem = out->path + " has " + std::to_string(found.size()) + " rules named '" +
               std::string(name) + "', starting on lines";
    for (size_t k = 0; k < found.size(); ++k) {
      size_t line, column;
      out->file->PositionOf(found[k]->offset, &line, &column);
      *problem += (k == 0 ? " " : ", ") + std::to_string(line);
    }
    *problem += "; name one by its line: --rule " + out->path + ":LINE";
  }
  return false;
}

std::string RuleDiagnostic(const FoundRule& found, const Outcome& o) {
  const Rule& r = found.rule;
  const FileText& file = *found.file;
  size_t at = o.offset == kNoOffset ? r.expr.start : SourceOffset(file.text(), r.expr, o.offset);
  size_t line, column;
  file.PositionOf(at, &line, &column);
  std::string out = found.path;
  if (o.offset != kNoOffset) out += ':' + std::to_string(line) + ':' + std::to_string(column);
  out += ": error: " + o.message + " (group " + r.group + ", " + r.kind + " " + r.name + ")\n";
  if (o.offset != kNoOffset) AppendExcerpt(out, file.Line(line), column, line, file.ColumnOffset(line, at));
  if (!o.hint.empty()) {
    out += found.path;
    out += ": note: ";
    out += o.hint;
    out += '\n';
  }
  return out;
}

}  // namespace promsplit::cli

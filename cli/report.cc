#include "report.h"

#include <vector>

#include "base/json.h"
#include "document.h"
#include "position.h"
#include "pretty.h"
#include "tree.h"
#include "visible.h"

namespace promsplit::cli {

void Split(std::string_view query, SplitOutcome* out) {
  size_t nul = query.find('\0');
  if (nul == std::string_view::npos) {
    SplitQuery(query, out);
    return;
  }
  out->ok = false;
  out->document.clear();
  out->code.clear();
  out->message = "query contains a NUL byte";
  out->offset = nul;
}

void AppendErrorObject(std::string& out, const SplitOutcome& o, std::string_view query,
                       std::string_view others) {
  out += "{\"error\": ";
  AppendJsonString(out, o.message);
  if (o.offset == kNoOffset) {
    out += ", \"offset\": null, \"line\": null, \"column\": null";
  } else {
    TextPosition p = PositionOf(query, o.offset);
    out += ", \"offset\": " + std::to_string(o.offset) + ", \"line\": " + std::to_string(p.line) +
           ", \"column\": " + std::to_string(p.column);
  }
  if (!others.empty()) {
    out += ", \"input\": ";
    out += others;
  }
  out += '}';
}

void AppendDiagnostic(std::string& out, const SplitOutcome& o, std::string_view query,
                      const Origin& origin) {
  AppendVisible(out, origin.name);
  if (o.offset == kNoOffset) {
    out += ": error: " + o.message + "\n";
    return;
  }
  TextPosition p = PositionOf(query, o.offset);
  size_t line = p.line, column = p.column;
  if (origin.inPlace) {
    line += origin.line - 1;
    if (p.line == 1) column += origin.column - 1;
    out += ':' + std::to_string(line) + ':' + std::to_string(column);
    out += ": error: " + o.message + "\n";
  } else {
    out += ':' + std::to_string(origin.line) + ": error: " + o.message + " (at line " +
           std::to_string(p.line) + ", column " + std::to_string(p.column) + " of the query)\n";
    line = p.line;
  }
  AppendExcerpt(out, LineAt(query, p.lineStart), p.column, line, o.offset - p.lineStart);
}

void WriteSuccess(const SplitOutcome& o, Format format, std::string_view others, Output& out) {
  switch (format) {
    case Format::kJson:
      if (others.empty()) {
        out.Write(o.document);
      } else {
        // The document's members, then "input" before its closing brace.
        out.Write(std::string_view(o.document).substr(0, o.document.size() - 1));
        out.Write(",\"input\":");
        out.Write(others);
        out.Put('}');
      }
      break;
    case Format::kPretty:
      if (others.empty()) {
        WritePretty(o.document, out);
      } else {
        std::string doc(std::string_view(o.document).substr(0, o.document.size() - 1));
        doc += ",\"input\":";
        doc += others;
        doc += '}';
        WritePretty(doc, out);
      }
      break;
    case Format::kCode:
      out.Write(o.code);
      break;
    case Format::kTree: {
      std::vector<Node> nodes;
      if (ReadDocument(o.document, &nodes)) {
        WriteTree(nodes, out);
        return;
      }
      out.Write("(the document could not be read back)");
      break;
    }
  }
  out.Put('\n');
}

}  // namespace promsplit::cli

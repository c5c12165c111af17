/*
 * Turns one query's split outcome into output. Split refuses a query that holds a NUL before
 * handing it to the facts splitter, and SetFailure empties an outcome into a bare failure message.
 * The Append functions build an error object or a terminal diagnostic from the failure's byte
 * offset, turned into a line and column of the query. WriteSuccess writes a successful outcome in
 * the chosen format, splicing the facts and input members into the JSON document before its
 * closing brace.
 */
#include "report.h"

#include <vector>

#include "base/json.h"
#include "document.h"
#include "position.h"
#include "pretty.h"
#include "tree.h"
#include "visible.h"

namespace promsplit::cli {

void Split(std::string_view query, Outcome* out) {
  size_t nul = query.find('\0');
  if (nul == std::string_view::npos) {
    facts::SplitWithFacts(query, out, /*withCode=*/true);
    return;
  }
  SetFailure("query contains a NUL byte", out);
  // This comes after SetFailure, which would reset the positions to kNoOffset; for "up\0x" every
  // position becomes 2, so the diagnostic points at the NUL.
  out->stop = out->begin = out->end = out->offset = nul;
}

void SetFailure(std::string message, Outcome* out) {
  out->ok = false;
  out->document.clear();
  out->code.clear();
  out->facts.clear();
  out->nodes.clear();
  out->message = std::move(message);
  out->hint.clear();
  // kNoOffset marks a failure with no place: the error object then gets null members and the
  // diagnostic no excerpt.
  out->stop = out->begin = out->end = out->offset = kNoOffset;
}

void AppendErrorObject(std::string& out, const Outcome& o, std::string_view query,
                       std::string_view others) {
  out += "{\"error\": ";
  AppendJsonString(out, o.message);
  if (o.offset == kNoOffset) {
    out += ", \"offset\": null, \"line\": null, \"column\": null";
  } else {
    // PositionOf turns the byte offset into a line and column within the query itself.
    TextPosition p = PositionOf(query, o.offset);
    out += ", \"offset\": " + std::to_string(o.offset) + ", \"line\": " + std::to_string(p.line) +
           ", \"column\": " + std::to_string(p.column);
  }
  out += ", \"hint\": ";
  if (o.hint.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, o.hint);
  }
  if (!others.empty()) {
    out += ", \"input\": ";
    out += others;
  }
  out += '}';
}

void AppendNote(std::string& out, std::string_view name, std::string_view hint) {
  if (hint.empty()) return;
  AppendVisible(out, name);
  out += ": note: ";
  AppendVisible(out, hint);
  out += '\n';
}

// The message is the library's, which quotes what it echoes of the query,
// save for the regexp engine's text: a pattern's control characters come
// through it as they are.
void AppendDiagnostic(std::string& out, const Outcome& o, std::string_view query,
                      const Origin& origin) {
  AppendVisible(out, origin.name);
  if (o.offset == kNoOffset) {
    out += ": error: ";
    AppendVisible(out, o.message);
    out += '\n';
    AppendNote(out, origin.name, o.hint);
    return;
  }
  TextPosition p = PositionOf(query, o.offset);
  size_t line = p.line, column = p.column;
  if (origin.inPlace) {
    line += origin.line - 1;
    if (p.line == 1) column += origin.column - 1;
    out += ':' + std::to_string(line) + ':' + std::to_string(column) + ": error: ";
    AppendVisible(out, o.message);
    out += '\n';
  } else {
    // A query decoded from JSON is placed at its source line only, with its own position given in
    // words; the excerpt then numbers the query's line.
    out += ':' + std::to_string(origin.line) + ": error: ";
    AppendVisible(out, o.message);
    out += " (at line " + std::to_string(p.line) + ", column " + std::to_string(p.column) +
           " of the query)\n";
    line = p.line;
  }
  // The excerpt gets the line's text, the column, the line number shown, and the byte of the line
  // where the caret goes.
  AppendExcerpt(out, LineAt(query, p.lineStart), p.column, line, o.offset - p.lineStart);
  AppendNote(out, origin.name, o.hint);
}

void WriteSuccess(const Outcome& o, const Options& opts, std::string_view others, Output& out) {
  switch (opts.format) {
    case Format::kJson:
      if (others.empty() && !opts.facts) {
        out.Write(o.document);
      } else {
        // The document's members, then "facts" and "input" before its
        // closing brace.
        out.Write(std::string_view(o.document).substr(0, o.document.size() - 1));
        if (opts.facts) {
          out.Write(",\"facts\":");
          out.Write(o.facts);
        }
        if (!others.empty()) {
          out.Write(",\"input\":");
          out.Write(others);
        }
        out.Put('}');
      }
      break;
    case Format::kPretty:
      if (others.empty() && !opts.facts) {
        WritePretty(o.document, out);
      } else {
        // The same splice is built as a whole string, since WritePretty reformats a complete
        // document.
        std::string doc(std::string_view(o.document).substr(0, o.document.size() - 1));
        if (opts.facts) {
          doc += ",\"facts\":";
          doc += o.facts;
        }
        if (!others.empty()) {
          doc += ",\"input\":";
          doc += others;
        }
        doc += '}';
        WritePretty(doc, out);
      }
      break;
    case Format::kCode:
      out.Write(o.code);
      break;
    case Format::kTree: {
      std::vector<Node> nodes;
      // The tree is drawn from the document read back, paired with o.nodes; if the counts differ
      // they cannot be paired, and a note is written instead.
      if (ReadDocument(o.document, &nodes) && nodes.size() == o.nodes.size()) {
        WriteTree(nodes, o.nodes, TreeStyle{opts.width.value_or(kTreeWidth), opts.kinds}, out);
        // Returning here skips the line feed that the other formats get at the end.
        return;
      }
      out.Write("(the document could not be read back)");
      break;
    }
  }
  out.Put('\n');
}

}  // namespace promsplit::cli

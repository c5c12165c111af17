/*
 * Runs the splitter in its two input modes. RunSingle takes one query from the argument or from a
 * whole file, splits it, and on failure prints a diagnostic to stderr and returns 1. RunBatch
 * reads newline- or NUL-separated records, decoding each as a JSON line when asked, and splits
 * them one by one. Each result or error goes out in the chosen format, and the loop stops once the
 * output fails. Read errors and oversized records are reported only after the loop, and their
 * status takes the place of the failure status.
 */
#include "run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input.h"
#include "jsonl.h"
#include "position.h"
#include "pretty.h"
#include "read_file.h"
#include "report.h"

namespace promsplit::cli {

int RunSingle(const Options& opts, Output& out) {
  std::string query = opts.query;
  // An argument query is diagnosed as "<query>"; a file query is named after its file instead.
  Origin origin{"<query>"};
  std::string name, why;
  if (opts.input == Input::kFile) {
    name = DisplayName(opts.path);
    // opts.query may still hold text, and ReadFile must fill an empty string.
    query.clear();
    if (!ReadFile(opts.path, &query, &why)) return ReportUnreadable(name, why);
    origin.name = name;
  }
  Outcome o;
  Split(query, &o);
  if (!o.ok) {
    std::string diagnostic;
    AppendDiagnostic(diagnostic, o, query, origin);
    std::fputs(diagnostic.c_str(), stderr);
    return 1;
  }
  WriteSuccess(o, opts, {}, out);
  return 0;
}

int RunBatch(const Options& opts, Output& out) {
  std::string name = DisplayName(opts.path);
  InputFile in(opts.path);
  if (in.get() == nullptr) return ReportUnreadable(name, std::strerror(errno));
  // JSON Lines input also splits on line feeds; only -0 splits on NUL.
  Records records(in.get(), opts.input == Input::kNul ? '\0' : '\n');
  JsonLineReader json;
  Outcome o;
  std::string decoded, others, problem, text;
  bool failed = false;
  // Where the record starts in the stream, for diagnostics of -0 input.
  size_t line = 1, column = 1;
  std::string_view record;
  for (size_t number = 1; !out.failed() && records.Next(&record); ++number) {
    std::string_view query = record;
    // For -0 input the diagnostic shows where the record starts in the stream; otherwise the
    // record number serves as the line, with column staying 1.
    Origin origin{name, opts.input == Input::kNul ? line : number, column};
    others.clear();
    bool ok;
    if (opts.input == Input::kJsonl) {
      // The query diagnosed is the decoded string, not the bytes of the line.
      origin.inPlace = false;
      if (!json.Read(record, &decoded, &others, &problem)) {
        // A bad JSON line fails like a bad query; decoded is cleared, so the error is reported
        // against an empty query.
        SetFailure("input line " + std::to_string(number) + " is " + problem, &o);
        decoded.clear();
      } else {
        Split(decoded, &o);
      }
      query = decoded;
    } else {
      Split(query, &o);
    }
    ok = o.ok;
    if (opts.input == Input::kNul) {
      // The next record starts after this one and its NUL.
      TextPosition end = PositionOf(record, record.size());
      line += end.line - 1;
      column = (end.line == 1 ? column : 1) + CountChars(LineAt(record, end.lineStart)) + 1;
    }
    if (ok) {
      WriteSuccess(o, opts, others, out);
      // Trees of consecutive queries are separated by a blank line.
      if (opts.format == Format::kTree) out.Put('\n');
      continue;
    }
    failed = true;
    text.clear();
    switch (opts.format) {
      case Format::kJson:
        AppendErrorObject(text, o, query, others);
        text += '\n';
        out.Write(text);
        break;
      case Format::kPretty:
        AppendErrorObject(text, o, query, others);
        WritePretty(text, out);
        out.Put('\n');
        break;
      case Format::kCode:
        // The empty line keeps stdout at one line per record, while the diagnostic goes to stderr.
        out.Put('\n');
        AppendDiagnostic(text, o, query, origin);
        std::fputs(text.c_str(), stderr);
        break;
      case Format::kTree:
        AppendDiagnostic(text, o, query, origin);
        text += '\n';
        out.Write(text);
        break;
    }
  }
  // Checked after the loop, so the results already written stand.
  if (records.failed()) return ReportUnreadable("reading " + name, std::strerror(records.error()));
  if (records.tooLarge()) return ReportUnreadable(name, std::string("a record ") + kInputTooLarge);
  return failed ? 1 : 0;
}

}  // namespace promsplit::cli

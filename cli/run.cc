#include "run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "jsonl.h"
#include "position.h"
#include "pretty.h"
#include "report.h"

namespace promsplit::cli {
namespace {

// A file opened for reading, or standard input for "-"; closed on scope exit.
class InputFile {
 public:
  explicit InputFile(const std::string& path)
      : file_(path == "-" ? stdin : std::fopen(path.c_str(), "rb")), owned_(path != "-") {}
  ~InputFile() {
    if (owned_ && file_ != nullptr) std::fclose(file_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  FILE* get() const { return file_; }

 private:
  FILE* file_;
  bool owned_;
};

std::string DisplayName(const std::string& path) {
  return path == "-" ? "<stdin>" : path;
}

int CannotRead(const std::string& path) {
  std::fprintf(stderr, "promsplit: %s: %s\n", DisplayName(path).c_str(), std::strerror(errno));
  return 2;
}

// The records of a stream, split at delim (the delimiter is not part of a
// record; a last record without one counts, an empty one after it does not).
class Records {
 public:
  Records(FILE* file, int delim) : file_(file), delim_(delim) {}
  ~Records() { std::free(buf_); }
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;

  // The next record, or false at the end of the stream or on a read error.
  bool Next(std::string_view* record) {
    ssize_t n = ::getdelim(&buf_, &cap_, delim_, file_);
    if (n < 0) return false;
    size_t len = static_cast<size_t>(n);
    if (len > 0 && buf_[len - 1] == static_cast<char>(delim_)) --len;
    *record = std::string_view(buf_, len);
    return true;
  }
  bool failed() const { return std::ferror(file_) != 0; }

 private:
  FILE* file_;
  int delim_;
  char* buf_ = nullptr;
  size_t cap_ = 0;
};

}  // namespace

int RunSingle(const Options& opts, Output& out) {
  std::string query = opts.query;
  Origin origin{"<query>"};
  std::string name;
  if (opts.input == Input::kFile) {
    InputFile in(opts.path);
    if (in.get() == nullptr) return CannotRead(opts.path);
    query.clear();
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) query.append(chunk, n);
    if (std::ferror(in.get())) return CannotRead(opts.path);
    name = DisplayName(opts.path);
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
  InputFile in(opts.path);
  if (in.get() == nullptr) return CannotRead(opts.path);
  std::string name = DisplayName(opts.path);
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
    Origin origin{name, opts.input == Input::kNul ? line : number, column};
    others.clear();
    bool ok;
    if (opts.input == Input::kJsonl) {
      origin.inPlace = false;
      if (!json.Read(record, &decoded, &others, &problem)) {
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
  if (records.failed()) {
    std::fprintf(stderr, "promsplit: reading %s: %s\n", name.c_str(), std::strerror(errno));
    return 2;
  }
  return failed ? 1 : 0;
}

}  // namespace promsplit::cli

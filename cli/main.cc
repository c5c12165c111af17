// promsplit: prints the split tree of a query as the library's JSON document.
//
//   promsplit [--pretty | --code] QUERY    one query; its error goes to stderr
//   promsplit [--pretty | --code] [-]      one query per line of stdin, one
//                                          result per line of stdout
//
// Exit status: 0 when every query split, 1 when any failed, 2 on a usage
// error. The JSON escaper is the document writer's own (promsplit_core), so
// an error line escapes exactly as the documents do.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "base/hex.h"
#include "base/json.h"
#include "base/utf8.h"
#include "promsplit.h"

namespace {

constexpr char kUsage[] = "usage: promsplit [--pretty | --code] [QUERY | -]\n";

constexpr char kHelp[] = R"(
Prints the split tree of QUERY as a JSON document. With no QUERY, or -, reads
queries from standard input, one per line, and writes one result per line
(JSON Lines); a query that fails gives {"error": "its message"} and the
others go on.

  --pretty    indent the document for people (2 spaces)
  --code      print only the query's canonical text (a formatter); in line
              mode a failed query prints an empty line, its message on stderr
  --help      print this help
  --version   print the version
  --          the next argument is the query even if it starts with -

Exit status: 0 when every query split, 1 when any failed, 2 on a usage error.
)";

enum class Format { kJson, kPretty, kCode };

struct Options {
  Format format = Format::kJson;
  std::optional<std::string> query;  // none: read standard input
};

// Reads the arguments into *opts. Returns the exit status when the program
// is done (help, version, usage error), or nullopt to go on.
std::optional<int> ParseArgs(int argc, char** argv, Options* opts) {
  bool pretty = false, code = false, options_done = false, have_input = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // "-" is standard input and "-x > 1" a query: options are --NAME and -h.
    bool option = !options_done && (arg.starts_with("--") || arg == "-h");
    if (!option) {
      if (have_input) {
        std::fprintf(stderr, "promsplit: more than one query; quote it as one argument\n%s",
                     kUsage);
        return 2;
      }
      have_input = true;
      if (options_done || arg != "-") opts->query = std::string(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
    } else if (arg == "--pretty") {
      pretty = true;
    } else if (arg == "--code") {
      code = true;
    } else if (arg == "--help" || arg == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    } else if (arg == "--version") {
      std::printf("promsplit %s\n", PROMSPLIT_VERSION);
      return 0;
    } else {
      std::fprintf(stderr, "promsplit: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  if (pretty && code) {
    std::fprintf(stderr, "promsplit: --pretty and --code exclude each other\n%s", kUsage);
    return 2;
  }
  opts->format = pretty ? Format::kPretty : code ? Format::kCode : Format::kJson;
  return std::nullopt;
}

// The end of the JSON string starting at the quote s[i]: one past its
// closing quote.
size_t StringEnd(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return s.size();
}

void NewLine(std::string& out, int depth) {
  out += '\n';
  out.append(2 * static_cast<size_t>(depth), ' ');
}

// Appends json indented by two spaces a level, with ": " after keys, as
// Python's json.dumps(indent=2) writes it. One pass, no recursion: the
// documents nest as deep as the queries chain.
void AppendPretty(std::string_view json, std::string& out) {
  int depth = 0;
  for (size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    switch (c) {
      case '"': {
        size_t end = StringEnd(json, i);
        out.append(json.substr(i, end - i));
        i = end - 1;
        break;
      }
      case '{':
      case '[': {
        size_t next = json.find_first_not_of(" \t\r\n", i + 1);
        if (next != std::string_view::npos && (json[next] == '}' || json[next] == ']')) {
          out += c;  // an empty container stays on its line
          out += json[next];
          i = next;
        } else {
          out += c;
          NewLine(out, ++depth);
        }
        break;
      }
      case '}':
      case ']':
        NewLine(out, --depth);
        out += c;
        break;
      case ',':
        out += ',';
        NewLine(out, depth);
        break;
      case ':':
        out += ": ";
        break;
      case ' ':
      case '\t':
      case '\r':
      case '\n':
        break;
      default:
        out += c;
    }
  }
}

// Appends the text of the JSON string body s (quotes excluded). The
// document writes \uXXXX only for single code points below U+10000.
void AppendUnescaped(std::string_view s, std::string& out) {
  size_t i = 0;
  while (i < s.size()) {
    size_t slash = s.find('\\', i);
    out.append(s.substr(i, slash - i));
    if (slash == std::string_view::npos || slash + 1 == s.size()) return;
    char e = s[slash + 1];
    i = slash + 2;
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u': {
        char32_t r = 0;
        for (int k = 0; k < 4 && i < s.size(); ++k, ++i) {
          r = r << 4 | static_cast<char32_t>(promsplit::FromHex(s[i]) & 0xF);
        }
        promsplit::AppendRune(out, r);
        break;
      }
      default:
        out += e;  // \" \\ \/
    }
  }
}

// Appends the root's canonical text. The document ends with the root's last
// member, "code":"...", and the root's closing brace.
bool AppendRootCode(std::string_view doc, std::string& out) {
  if (!doc.ends_with("\"}")) return false;
  size_t close = doc.size() - 2, open = close;
  auto escaped = [&](size_t q) {
    size_t n = 0;
    while (q > n && doc[q - n - 1] == '\\') ++n;
    return n % 2 == 1;
  };
  do {
    open = open == 0 ? std::string_view::npos : doc.rfind('"', open - 1);
  } while (open != std::string_view::npos && escaped(open));
  if (open == std::string_view::npos || !doc.substr(0, open).ends_with("\"code\":")) return false;
  AppendUnescaped(doc.substr(open + 1, close - open - 1), out);
  return true;
}

// Splits query and appends its result in format, newline included. On
// failure appends nothing and sets *error.
bool SplitInto(std::string& query, Format format, std::string& out, std::string* error) {
  if (query.find('\0') != std::string::npos) {
    *error = "query contains a NUL byte";
    return false;
  }
  SplitBinaryOpResult r = SplitBinaryOp(query.data());
  std::string_view doc = r.r0;
  bool ok = r.r1[0] == '\0';
  if (!ok) {
    *error = r.r1;
  } else if (format == Format::kJson) {
    out.append(doc);
  } else if (format == Format::kPretty) {
    AppendPretty(doc, out);
  } else if (!AppendRootCode(doc, out)) {
    *error = "the document has no root code";
    ok = false;
  }
  FreeString(r.r0);
  FreeString(r.r1);
  if (ok) out += '\n';
  return ok;
}

bool Write(const std::string& out) {
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
}

int RunOne(Options& opts) {
  std::string out, error;
  if (!SplitInto(*opts.query, opts.format, out, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return Write(out) ? 0 : 1;
}

// Appends the result line of a failed query in line mode: {"error": ...},
// or an empty line with the message on stderr when printing code.
void AppendError(Format format, long line_number, const std::string& error, std::string& out) {
  if (format == Format::kCode) {
    std::fprintf(stderr, "line %ld: %s\n", line_number, error.c_str());
    out += '\n';
    return;
  }
  std::string object = "{\"error\": ";
  promsplit::AppendJsonString(object, error);
  object += '}';
  if (format == Format::kPretty) {
    AppendPretty(object, out);
  } else {
    out += object;
  }
  out += '\n';
}

// One result line per input line, also for a last line without a newline.
int RunLines(const Options& opts) {
  std::ios::sync_with_stdio(false);
  std::string line, out, error;
  bool failed = false;
  for (long number = 1; std::getline(std::cin, line); ++number) {
    out.clear();
    if (!SplitInto(line, opts.format, out, &error)) {
      failed = true;
      AppendError(opts.format, number, error, out);
    }
    if (!Write(out)) return 1;
  }
  if (std::cin.bad()) {
    std::fprintf(stderr, "promsplit: reading standard input: %s\n", std::strerror(errno));
    return 1;
  }
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opts;
  if (std::optional<int> done = ParseArgs(argc, argv, &opts)) return *done;
  int status = opts.query ? RunOne(opts) : RunLines(opts);
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "promsplit: writing standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return status;
}

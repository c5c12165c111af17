// split_diff: runs the same queries through two builds of the library and
// compares every byte they answer.
//
//   split_diff [OPTIONS] REF_DIR NEW_DIR
//
// REF_DIR and NEW_DIR are build directories (each holding libpromsplit.so
// and libpromsplit_facts.so). Each query goes through SplitBinaryOp (both
// texts) and PromsplitSplitFacts (document, facts, message, hint and the
// three offsets) of both builds; any difference is printed with the query
// (escaped) and makes the exit status 1.
//
// Where the queries come from (any number of each, in this order):
//   --jsonl FILE     the "q" string of every line (JSON Lines)
//   --lines FILE     every line that is not blank and does not start with #
//   --raw FILE       the whole file is one query (fuzz seeds)
//   --cxx FILE       every string literal of a C++ source (test tables)
//   --generate N     N queries made by a random generator of the dialect
//   --mutate N       N mutations of the queries above (edits of bytes and
//                    tokens: most of them errors somewhere)
//   --chains         long operator chains of several shapes (1,000 to 5,000
//                    terms)
//   --seed S         the random seed (default 1); a query is named by its
//                    index, and the same seed makes the same queries
//   --threads T      threads (default 4)
//   --no-facts       compare SplitBinaryOp only
//   --show N         print the first N queries with the reference's
//                    message (to see what the generator makes)
//
// A query is a C string for both interfaces, so the bytes after a NUL are
// dropped.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The two interfaces' types, as their headers declare them.
struct SplitResult {
  // r0 carries the document and r1 the error text. Answer counts a query as rejected when r1 is
  // non-empty, and it releases both through the same build's FreeString.
  char* r0;
  char* r1;
};
// This struct is returned by value through a cast function pointer, so its members' order and
// types have to match what the library returns. The four texts are released together by one
// freeFacts call on the struct's address.
struct FactsResult {
  char* document;
  char* facts;
  char* message;
  char* hint;
  int64_t stop;
  int64_t errorBegin;
  int64_t errorEnd;
};

// Holds the four entry points of one build directory, two from each library. Load fills every
// member or ends the program with status 2, so no member is null once Load returns.
struct Build {
  SplitResult (*split)(char*);
  void (*freeString)(char*);
  FactsResult (*facts)(const char*);
  void (*freeFacts)(FactsResult*);
};

// A missing export ends the program with status 2, which keeps setup failures apart from status 1,
// the status for answers that differ.
void* Symbol(void* lib, const char* name, const std::string& path) {
  void* f = dlsym(lib, name);
  if (f == nullptr) {
    std::fprintf(stderr, "split_diff: %s has no %s\n", path.c_str(), name);
    std::exit(2);
  }
  return f;
}

void* Open(const std::string& path) {
  // RTLD_LOCAL: the two builds export the same names, and each must call
  // its own.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // dlerror names the file and the reason the open failed; the tool stops with status 2 before any
  // query runs.
  if (lib == nullptr) {
    std::fprintf(stderr, "split_diff: %s\n", dlerror());
    std::exit(2);
  }
  return lib;
}

// Both libraries are opened even under --no-facts, so a build without libpromsplit_facts.so still
// exits with 2. The handles are kept open for the rest of the process.
Build Load(const std::string& dir) {
  Build b;
  std::string plain = dir + "/libpromsplit.so", facts = dir + "/libpromsplit_facts.so";
  void* lib = Open(plain);
  b.split = reinterpret_cast<SplitResult (*)(char*)>(Symbol(lib, "SplitBinaryOp", plain));
  b.freeString = reinterpret_cast<void (*)(char*)>(Symbol(lib, "FreeString", plain));
  void* flib = Open(facts);
  b.facts =
      reinterpret_cast<FactsResult (*)(const char*)>(Symbol(flib, "PromsplitSplitFacts", facts));
  b.freeFacts = reinterpret_cast<void (*)(FactsResult*)>(Symbol(flib, "PromsplitFreeFacts", facts));
  return b;
}

// Everything a build answers for one query, as one text to compare.
std::string Answer(const Build& b, const std::string& q, bool withFacts, bool* rejected) {
  std::string out;
  // SplitBinaryOp takes a non-const char*, hence the const_cast. The rejection flag is read from
  // r1 first, and each text is appended to out before its block is freed, so no freed pointer is
  // read.
  SplitResult r = b.split(const_cast<char*>(q.c_str()));
  *rejected = r.r1[0] != '\0';
  out += "r0: ";
  out += r.r0;
  out += "\nr1: ";
  out += r.r1;
  b.freeString(r.r0);
  b.freeString(r.r1);
  // Under --no-facts, and in --show mode, the answer is just the two split texts, so only those
  // are compared or printed.
  if (!withFacts) return out;
  // The facts call gets the same C string, so both interfaces see the query up to its first NUL.
  FactsResult f = b.facts(q.c_str());
  out += "\ndocument: ";
  out += f.document;
  out += "\nfacts: ";
  out += f.facts;
  out += "\nmessage: ";
  out += f.message;
  out += "\nhint: ";
  out += f.hint;
  // The three offsets are printed on one line; for example, stop 7, errorBegin 3 and errorEnd 5
  // add "\nstop: 7 error: 3 5" to the answer.
  out += "\nstop: ";
  out += std::to_string(f.stop);
  out += " error: ";
  out += std::to_string(f.errorBegin);
  out += ' ';
  out += std::to_string(f.errorEnd);
  // freeFacts takes the struct's address and releases its four texts; nothing in f is read after
  // this call.
  b.freeFacts(&f);
  return out;
}

// A query as it can be pasted into a C string.
std::string Escaped(std::string_view s, size_t max = 2000) {
  std::string out;
  // max counts input bytes, not output bytes. A 2500-byte query with max 2000 prints its first
  // 2000 bytes escaped, then "... (2500 bytes)". A backslash or quote gets a backslash in front,
  // and a control byte or a byte of 0x7f and above becomes \x and two hex digits, so a two-byte
  // UTF-8 character prints as two escapes.
  for (size_t i = 0; i < s.size() && i < max; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (s.size() > max) {
    out += "... (";
    out += std::to_string(s.size());
    out += " bytes)";
  }
  return out;
}

// Binary mode keeps the bytes as they are, with no newline translation, and rdbuf reads the whole
// file, so --raw passes on every byte of a seed. An unreadable file ends the program with status
// 2.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "split_diff: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The value of the JSON string that starts at s[i] (its opening quote).
std::string JsonString(std::string_view s, size_t i) {
  std::string out;
  // Parses the four hex digits that start at the given index as a code point.
  auto hex4 = [&](size_t at) {
    return static_cast<unsigned>(std::stoul(std::string(s.substr(at, 4)), nullptr, 16));
  };
  // Writes cp as UTF-8 in one to four bytes. For example, 0x20AC is at least 0x800 and below
  // 0x10000, so it becomes 0xE2, then 0x80|((0x20AC>>6)&0x3f)=0x82, then 0x80|0x2C=0xAC.
  auto put = [&](unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  };
  // i starts on the opening quote, and ++i steps past it. The loop stops at the first quote that
  // is not escaped, or at the end of the text.
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    char e = s[++i];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u': {
        unsigned cp = hex4(i + 1);
        i += 4;
        if (cp >= 0xd800 && cp < 0xdc00 && s.substr(i + 1, 2) == "\\u") {
          unsigned lo = hex4(i + 3);
          cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
          i += 6;
        }
        put(cp);
        break;
      }
      default:
        out += e;
    }
  }
  return out;
}

// Each line is searched for the first "q", then the first colon after it, then the first quote
// after that colon, which is taken as the opening quote of the value. Lines without "q" add
// nothing.
void AddJsonl(const std::string& path, std::vector<std::string>* qs) {
  std::string text = ReadFile(path);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    size_t k = line.find("\"q\"");
    if (k == std::string::npos) continue;
    size_t quote = line.find('"', line.find(':', k + 3));
    qs->push_back(JsonString(line, quote));
  }
}

// getline splits only on \n, so lines are kept exactly, with any leading spaces and any trailing
// \r. Only a # as the first byte marks a comment.
void AddLines(const std::string& path, std::vector<std::string>* qs) {
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    qs->push_back(line);
  }
}

// The string literals of a C++ source: "..." with its escapes and
// R"delim(...)delim"; adjacent literals are not joined. Comments and
// character literals are skipped.
void AddCxxStrings(const std::string& path, std::vector<std::string>* qs) {
  std::string s = ReadFile(path);
  size_t i = 0;
  // The checks run in this order so that quotes inside comments, and a quote inside a character
  // literal, are not taken as the start of a string.
  while (i < s.size()) {
    char c = s[i];
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      // i is left on the newline itself, and the next pass steps over it as an ordinary byte.
      i = s.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      i = s.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
      continue;
    }
    if (c == '\'') {
      // 'a' spans three bytes and '\n' spans four, so i lands just past the closing quote.
      i += (i + 1 < s.size() && s[i + 1] == '\\') ? 4 : 3;
      continue;
    }
    // The delimiter is the text between R" and the opening parenthesis, and the literal ends at )
    // plus that delimiter plus a quote. For R"x(a)b)x", close is )x" and the query added is a)b,
    // because the first ) is not followed by x".
    if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"') {
      size_t open = s.find('(', i + 2);
      if (open == std::string::npos) break;
      std::string close(1, ')');
      close.append(s, i + 2, open - i - 2);
      close += '"';
      size_t end = s.find(close, open + 1);
      if (end == std::string::npos) break;
      qs->push_back(s.substr(open + 1, end - open - 1));
      i = end + close.size();
      continue;
    }
    if (c != '"') {
      ++i;
      continue;
    }
    std::string lit;
    for (++i; i < s.size() && s[i] != '"'; ++i) {
      if (s[i] != '\\') {
        lit += s[i];
        continue;
      }
      char e = s[++i];
      switch (e) {
        case 'n':
          lit += '\n';
          break;
        case 't':
          lit += '\t';
          break;
        case 'r':
          lit += '\r';
          break;
        case '0':
          lit += '\0';
          break;
        case 'x': {
          size_t n = 0;
          unsigned v = 0;
          while (n < 2 && std::isxdigit(static_cast<unsigned char>(s[i + 1]))) {
            v = v * 16 + static_cast<unsigned>(std::stoi(std::string(1, s[++i]), nullptr, 16));
            ++n;
          }
          lit += static_cast<char>(v);
          break;
        }
        default:
          lit += e;
      }
    }
    // Steps past the closing quote. An empty literal "" is still added, as an empty query.
    ++i;
    qs->push_back(lit);
  }
}

// xoshiro-like 64-bit generator: small, fast, and the same everywhere.
struct Rng {
  // The whole state is one word, so a seed fixes the whole sequence. next adds a constant to s and
  // mixes a copy with shifts and multiplies, and below maps the result into 0..n-1 by modulo.
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t next() {
    s += 0x9E3779B97F4A7C15ull;
    uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  // True when below(100) falls in 0..percent-1. chance(15) is true for 15 of the 100 values, and
  // chance(2) for 2.
  bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
  // N is taken from the array's type, so pick only accepts real arrays, never pointers.
  template <class T, size_t N>
  const T& pick(const T (&a)[N]) {
    return a[below(N)];
  }
};

// Keywords, function names, escaped forms and non-ASCII words are mixed in with plain metric
// names, so the same word is tried wherever a name is allowed.
const char* const kNames[] = {"up",
                              "x",
                              "http_requests_total",
                              "node_cpu_seconds_total",
                              "a",
                              "b",
                              "m",
                              "foo:bar",
                              "sum",
                              "rate",
                              "by",
                              "on",
                              "bool",
                              "offset",
                              "with",
                              "WITH",
                              "inf",
                              "nan",
                              "Inf",
                              "NaN",
                              "and",
                              "or",
                              "unless",
                              "le",
                              "job",
                              "__name__",
                              "a\\-b",
                              "a\\ b",
                              "\\x41b",
                              "\\u00e9x",
                              "é",
                              "日本",
                              "_",
                              "a1",
                              "keep_metric_names",
                              "limit",
                              "default",
                              "if",
                              "ifnot",
                              "start",
                              "end",
                              "step",
                              "ru",
                              "ttf",
                              "alias",
                              "median_over_time",
                              "range_median",
                              "group_left",
                              "ignoring",
                              "without",
                              "atan2",
                              "topk",
                              "e",
                              "x\\.y",
                              "f",
                              "g"};
// Rarely, in place of the above: what most often fails.
const char* const kOddNames[] = {"\xc3\xa9", "\xe6\x97\xa5", "a\\", "\\", "a\\\xc3\xa9",
                                 "$x",       "{{ x }}",      "a.b", "1a", "x\xff"};
// Includes names in other cases and names that kNames also uses as metrics, so the parser has to
// tell a call from a name.
const char* const kFuncs[] = {"rate",
                              "irate",
                              "increase",
                              "abs",
                              "clamp_min",
                              "histogram_quantile",
                              "label_replace",
                              "f",
                              "absent",
                              "time",
                              "round",
                              "vector",
                              "label_set",
                              "sort",
                              "median_over_time",
                              "range_median",
                              "ru",
                              "ttf",
                              "alias",
                              "start",
                              "end",
                              "step",
                              "default_rollup",
                              "count_over_time",
                              "quantile_over_time",
                              "Rate",
                              "RATE"};
// Case variants sit beside the lower-case names, as in kFuncs.
const char* const kAggrs[] = {"sum",       "avg",     "count",    "min",          "max",
                              "topk",      "bottomk", "quantile", "count_values", "stddev",
                              "group",     "limitk",  "any",      "distinct",     "histogram",
                              "outliersk", "SUM",     "Sum",      "mode",         "zscore"};
// "+", "or", "and", ">" and "==" appear twice among the 26 entries, so pick draws each of them
// with a chance of 2 in 26.
const char* const kBinOps[] = {
    "+",  "-",      "*",     "/",       "%",  "^",     "==",  "!=", ">", "<",  ">=",  "<=", "and",
    "or", "unless", "atan2", "default", "if", "ifnot", "AND", "Or", "+", "or", "and", ">",  "=="};
// Valid and doubtful durations are mixed: unit-less numbers, fractions, a negative part and
// several units in a row.
const char* const kDurations[] = {"5m",    "1h",     "30s", "1ms", "1.5h", "2w",      "1y",  "3i",
                                  "1h30m", "1h-30m", "1d",  "0s",  "10",   "5m5s5ms", "1.5", "2h"};
const char* const kNumbers[] = {"1",      "0",
                                "1.5",    ".5",
                                "1e3",    "1E-3",
                                "0x1F",   "0o17",
                                "017",    "0b101",
                                "Inf",    "NaN",
                                "-1",     "1.7976931348623157e308",
                                "1e-400", "9007199254740993",
                                "00",     "+Inf",
                                "nan",    "42",
                                "0.1",    "5.",
                                "0X1f",   "0B11",
                                "1e+3",   "2.5e-2",
                                "1000000"};
// Numbers with suffixes, separators or digits outside their base, used in place of kNumbers with a
// chance of 3%.
const char* const kOddNumbers[] = {"0x",    "1_000", "1k",   "2Ki", "3MB",   "1e", "0b2", "0o9",
                                   "1.2.3", "1e3s",  "1h-m", "5mm", "0x1p3", "08", "1__0"};
// Each entry is written between double quotes, so the doubled backslashes become escaped
// backslashes in the query text. The entries include the empty pattern and unbalanced ones.
const char* const kRegexps[] = {
    "a",      "a|b",    ".*", ".+",  "foo.*",   ".*bar",   "a|b|.*c",    "(a|b)",   "[a-z]+",
    "\\\\d+", "a.b",    "",   "5..", "2.*|3.*", "a(",      "*",          "[",       "\\\\pL",
    "(?i)a",  "a{2,3}", "x|", "|",   "é.*",     "a\\\\.b", "api|web|db", "prod-.*", ".*-canary",
    "a+b",    "^a$",    "a?", "..",  "\\\\",    ".*.*",    ".+.+|a",     "[^a]",    "\\\\p{Greek}"};
// job and instance are listed twice, so they are drawn twice as often as the others.
const char* const kLabels[] = {"job", "instance", "le",    "a",  "b", "__name__", "code", "by",
                               "or",  "with",     "a\\-b", "x1", "_", "instance", "job"};
// sp uses this table on 30% of its calls and a single space otherwise, so a single space comes out
// with a chance of 0.7 + 0.3 × 3/10 = 0.79.
const char* const kSpace[] = {" ", " ", " ", "", "", "  ", "\t", "\n", " # c\n", "\r\n"};

// Writes a random query by recursive descent: every private method appends its part to out_, and
// depth grows on each nested call so that operand can stop the recursion. A generator draws only
// from r_, so the same seed gives the same text.
class Generator {
 public:
  explicit Generator(uint64_t seed) : r_(seed) {}

  // out_ is cleared first, so one Generator can write several queries. With a chance of 15% the
  // query opens with a with block.
  std::string query() {
    out_.clear();
    if (r_.chance(15)) with(0);
    expr(0);
    return out_;
  }

 private:
  void sp() {
    if (r_.chance(70)) {
      out_ += ' ';
    } else {
      out_ += r_.pick(kSpace);
    }
  }
  // A name from kOddNames is used with a chance of 2%.
  void name() { out_ += r_.chance(2) ? r_.pick(kOddNames) : r_.pick(kNames); }
  // The value goes in unchanged between the chosen quote, so values that hold quotes or
  // backslashes give text whose quoting the parser has to judge.
  void str() {
    static const char* const kVals[] = {"a",
                                        "",
                                        "x y",
                                        "it's",
                                        "é",
                                        "\\n",
                                        "\\x41",
                                        "\\u00e9",
                                        "\\101",
                                        "\\\\",
                                        "\\\"",
                                        "a\\tb",
                                        "<&>",
                                        "\\U0001F600",
                                        "\\q",
                                        "{{ $labels.x }}",
                                        "$__rate_interval",
                                        "5m"};
    const char* v = r_.pick(kVals);
    switch (r_.below(3)) {
      case 0:
        out_ += '"';
        out_ += v;
        out_ += '"';
        break;
      case 1:
        out_ += '\'';
        out_ += v;
        out_ += '\'';
        break;
      default:
        out_ += '`';
        out_ += v;
        out_ += '`';
    }
    // Each string is followed by "+" and another string with a chance of 10%, so k extra strings
    // come with a chance of 0.1 to the power k.
    if (r_.chance(10)) {
      sp();
      out_ += '+';
      sp();
      str();
    }
  }
  void regexp() {
    out_ += '"';
    out_ += r_.pick(kRegexps);
    if (r_.chance(20)) {
      out_ += '|';
      out_ += r_.pick(kRegexps);
    }
    out_ += '"';
    if (r_.chance(5)) {
      out_ += " + \"";
      out_ += r_.pick(kRegexps);
      out_ += '"';
    }
  }
  // Writes 0 to 4 matchers. Each separator after the first matcher is "," with a chance of 95% and
  // " or " otherwise, and a trailing comma is added with a chance of 10% when there is any
  // matcher.
  void filters() {
    out_ += '{';
    size_t n = r_.below(5);
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) {
        out_ += r_.chance(95) ? "," : " or ";
        if (r_.chance(50)) sp();
      }
      if (r_.chance(5)) {
        str();  // a bare metric name in quotes
        continue;
      }
      out_ += r_.pick(kLabels);
      static const char* const kOps[] = {"=", "!=", "=~", "!~", "=", "=~"};
      // "==" has a chance of 2%. Otherwise kOps lists "=" and "=~" twice, so each of them has a
      // chance of 2 in 6.
      const char* op = r_.chance(2) ? "==" : r_.pick(kOps);
      if (r_.chance(20)) sp();
      out_ += op;
      if (r_.chance(20)) sp();
      // op[1] is '~' only for =~ and !~; for "=" it reads the terminating NUL. Those two operators
      // get a regexp with a chance of 85%.
      if (op[1] == '~' && r_.chance(85)) {
        regexp();
      } else if (r_.chance(4)) {
        name();  // unquoted: an error, or a template argument
      } else {
        str();
      }
    }
    if (n > 0 && r_.chance(10)) out_ += ',';
    out_ += '}';
  }
  // With no name (15%) and no braces (55%), the selector is empty text, which happens with a
  // chance of 0.15 × 0.55 = 8.25%.
  void selector() {
    if (r_.chance(85)) name();
    if (r_.chance(45)) filters();
  }
  // Writes 0 to 3 labels, with a trailing comma 5% of the time.
  void labelList() {
    out_ += '(';
    size_t n = r_.below(4);
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) out_ += ", ";
      out_ += r_.pick(kLabels);
    }
    if (r_.chance(5)) out_ += ',';
    out_ += ')';
  }
  // Writes 0 to 3 arguments, each a full expression one level deeper.
  void args(int depth) {
    out_ += '(';
    size_t n = r_.below(4);
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) {
        out_ += ',';
        sp();
      }
      expr(depth + 1);
    }
    if (n > 0 && r_.chance(5)) out_ += ',';
    out_ += ')';
  }
  // A range or subquery is added 20% of the time, and "5M" is used in it 2% of the time. offset is
  // added 10% of the time and is negative 15% of those times. @ is added 6% of the time, and its
  // value is sometimes a whole operand.
  void suffix(int depth) {
    if (r_.chance(20)) {
      out_ += '[';
      if (r_.chance(97)) out_ += r_.chance(2) ? "5M" : r_.pick(kDurations);
      if (r_.chance(30)) {
        out_ += ':';
        if (r_.chance(70)) out_ += r_.pick(kDurations);
      }
      out_ += ']';
    }
    if (r_.chance(10)) {
      out_ += " offset ";
      if (r_.chance(15)) out_ += '-';
      out_ += r_.pick(kDurations);
    }
    if (r_.chance(6)) {
      out_ += " @ ";
      static const char* const kAt[] = {"123", "start()", "end()", "1.5e9", "-1", "x"};
      if (r_.chance(10)) {
        operand(depth + 1);
      } else {
        out_ += r_.pick(kAt);
      }
    }
  }
  // Past depth 12 only a selector is written, which stops the recursion. below(22) weighs the
  // shapes: selectors take 4 of the 22 values, calls take 3, and aggregations, numbers and
  // parentheses take 2 each.
  void operand(int depth) {
    if (depth > 12) {
      selector();
      return;
    }
    switch (r_.below(22)) {  // 21: an empty selector
      case 0:
      case 1:
      case 2:
      case 3:
        selector();
        break;
      case 4:
      case 5:
        out_ += r_.chance(3) ? r_.pick(kOddNumbers) : r_.pick(kNumbers);
        break;
      case 6:
        str();
        break;
      case 7:
        out_ += r_.pick(kDurations);
        break;
      case 8:
      case 9:
      case 10:
        out_ += r_.pick(kFuncs);
        args(depth);
        if (r_.chance(5)) out_ += " keep_metric_names";
        break;
      case 11:
      case 12: {
        bool before = r_.chance(40);
        out_ += r_.pick(kAggrs);
        if (before) {
          out_ += r_.chance(80) ? " by " : " without ";
          labelList();
        }
        args(depth);
        if (!before && r_.chance(40)) {
          out_ += r_.chance(80) ? " by " : " without ";
          labelList();
        }
        if (r_.chance(5)) {
          out_ += " limit ";
          out_ += r_.pick(kNumbers);
        }
        break;
      }
      case 13:
      case 14:
        out_ += '(';
        expr(depth + 1);
        out_ += ')';
        break;
      case 15:
        out_ += '(';
        expr(depth + 1);
        out_ += ", ";
        expr(depth + 1);
        out_ += ')';
        break;
      case 16:
        out_ += r_.chance(70) ? "-" : "+";
        operand(depth + 1);
        break;
      case 17:
        out_ += "rate(";
        selector();
        out_ += '[';
        out_ += r_.pick(kDurations);
        out_ += "])";
        break;
      case 18:
        with(depth + 1);
        expr(depth + 1);
        break;
      case 19:
        out_ += "()";
        break;
      // Only 5% of these become deep nesting. Those wrap one operand in 0 to 1099 parentheses but
      // add just one to depth. Five times in a hundred, the closing count is drawn from 0 to n, so
      // the parentheses may not balance.
      case 20: {
        if (!r_.chance(5)) {
          out_ += "(a)";
          break;
        }
        // deep nesting, past the limit at times
        size_t n = r_.below(1100);
        out_.append(n, '(');
        operand(depth + 1);
        out_.append(r_.chance(95) ? n : r_.below(n + 1), ')');
        break;
      }
      default:
        out_ += "{}";
    }
    // Every shape, with blocks included, may get a range, offset or @ after it.
    suffix(depth);
  }
  // 60% of expressions are one operand; the rest get 0 to 4 more binary operators. Operators that
  // begin with =, !, < or > count as comparisons and get bool 25% of the time, while the others
  // get it 1% of the time.
  void expr(int depth) {
    operand(depth);
    size_t n = r_.chance(40) ? r_.below(5) : 0;
    for (size_t i = 0; i < n; ++i) {
      sp();
      const char* op = r_.pick(kBinOps);
      out_ += op;
      bool comparison = (op[0] == '=' || op[0] == '!' || op[0] == '<' || op[0] == '>');
      if (r_.chance(comparison ? 25 : 1)) out_ += " bool";
      if (r_.chance(10)) {
        out_ += r_.chance(60) ? " on" : " ignoring";
        labelList();
        if (r_.chance(40)) {
          out_ += r_.chance(60) ? " group_left" : " group_right";
          if (r_.chance(70)) labelList();
        }
      }
      sp();
      operand(depth + 1);
    }
  }
  // Writes 1 to 3 templates, each with parameters 60% of the time. The body is a fixed text 30% of
  // the time and otherwise an expression three levels deeper, so template bodies reach the depth
  // limit sooner.
  void with(int depth) {
    out_ += r_.chance(80) ? "with (" : "WITH(";
    size_t n = 1 + r_.below(3);
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) out_ += ", ";
      static const char* const kTpl[] = {"f", "g", "c", "x", "y", "sum", "rate", "ru", "f"};
      out_ += r_.pick(kTpl);
      if (r_.chance(60)) {
        out_ += '(';
        static const char* const kParams[] = {"a", "b", "x", "m", "a, b", "x, y", ""};
        out_ += r_.pick(kParams);
        out_ += ')';
      }
      out_ += " = ";
      if (r_.chance(30)) {
        static const char* const kBodies[] = {"a + b",     "rate(m[5m])",     "x{job=a}",
                                              "m{le=~x}",  "sum(a) by (job)", "a or b",
                                              "\"s\" + a", "a > 1",           "x[5m]"};
        out_ += r_.pick(kBodies);
      } else {
        expr(depth + 3);
      }
    }
    out_ += ") ";
  }

  // The only state the methods share: r_ draws every choice and out_ collects the text.
  Rng r_;
  std::string out_;
};

// The tokens that Mutate inserts: syntax, keywords, spacing, quotes and partial or invalid byte
// sequences.
const char* const kTokens[] = {
    "(",       ")",        "{",    "}",        "[",          "]",
    ",",       ":",        "=",    "==",       "!=",         "=~",
    "!~",      ">",        "<",    ">=",       "<=",         "+",
    "-",       "*",        "/",    "%",        "^",          " and ",
    " or ",    " unless ", "bool", " on(a) ",  "group_left", " by ",
    "without", "offset",   "@",    "with",     "\"",         "'",
    "`",       "\\",       "#",    "\n",       " ",          "5m",
    "1",       "0x",       "1e",   ".",        "inf",        "nan",
    "sum",     "rate(",    "x",    "\xc3\xa9", "\xff",       "\xe6\x97",
    "$",       "{{",       "}}",   "|",        ".*",         "keep_metric_names",
    "limit",   "start()",  "step", "ru(",      "$x"};

// Applies 1 to 3 edits, each at a position from 0 to q.size(). at equal to the size appends an
// insert and leaves a truncation with no effect. The random byte is 1 + below(255), that is 1 to
// 255 and never 0, so no edit cuts the C string. A swap may pick the same index twice.
std::string Mutate(std::string q, Rng& r) {
  size_t edits = 1 + r.below(3);
  for (size_t e = 0; e < edits; ++e) {
    size_t at = q.empty() ? 0 : r.below(q.size() + 1);
    switch (r.below(6)) {
      case 0:  // delete a few bytes
        if (!q.empty() && at < q.size())
          q.erase(at, 1 + r.below(std::min<size_t>(4, q.size() - at)));
        break;
      case 1:  // insert a token
        q.insert(at, r.pick(kTokens));
        break;
      case 2:  // a random byte
        if (at < q.size()) q[at] = static_cast<char>(1 + r.below(255));
        break;
      case 3:  // duplicate a slice
        if (!q.empty() && at < q.size()) {
          // At most 20 bytes are repeated, taken from at onward and inserted at at.
          size_t n = 1 + r.below(std::min<size_t>(20, q.size() - at));
          q.insert(at, q.substr(at, n));
        }
        break;
      case 4:  // truncate
        q.resize(at);
        break;
      default:  // swap two bytes
        if (q.size() >= 2) std::swap(q[r.below(q.size())], q[r.below(q.size())]);
    }
  }
  return q;
}

// Long chains of several shapes: dense and spaced arithmetic, logical
// chains (whose documents grow with the square of their length), mixed
// priorities, comparisons, strings joined with "+", "^" (right-associative,
// and nested: past 1,000 terms an error), unary signs, templates.
std::vector<std::string> Chains() {
  std::vector<std::string> out;
  auto chain = [&](size_t n, const std::function<std::string(size_t)>& term,
                   const std::function<std::string(size_t)>& op) {
    std::string q = term(0);
    for (size_t i = 1; i < n; ++i) q += op(i) + term(i);
    out.push_back(q);
  };
  // Returns a term or operator maker that ignores the index.
  auto same = [](std::string s) { return [s](size_t) { return s; }; };
  // g++ 12 warns wrongly of overlapping copies in "literal" + string.
  auto cat = [](std::string_view a, size_t i, std::string_view b) {
    std::string s(a);
    s += std::to_string(i);
    s += b;
    return s;
  };
  const char* const kMix[] = {" + ", " * ", " - ", " / ", " ^ ", " % ", " atan2 ", " > ", " and "};
  for (size_t n : {1000, 2500, 5000}) {
    chain(n, same("a"), same("+"));
    chain(n, same("a"), same(" + "));
    chain(
        n, [&](size_t i) { return cat("x", i, ""); }, same(" * "));
    chain(
        n, [](size_t i) { return std::to_string(i); }, same(" + "));
    // The operator rotates through kMix by i % 9, so operator 1 is " * ", and the job value cycles
    // through 7 names.
    chain(
        n, [&](size_t i) { return cat("m{job=\"j", i % 7, "\",le=~\"a|b.*\"}"); },
        [&](size_t i) { return std::string(kMix[i % 9]); });
    chain(n, same("\"s\""), same(" + "));
    chain(n, same("-a"), same(" - "));
    chain(n, same("rate(x[5m])"), same(" + on(job) group_left "));
    chain(n, same("(a)"), same(" ^ "));
    chain(n, same("(a + b)"), same(" > bool "));
  }
  for (size_t n : {1000, 2000}) {
    chain(
        n, [&](size_t i) { return cat("up{job=\"j", i, "\"}"); }, same(" or "));
    chain(n, same("a > 1"), same(" and "));
    chain(n, same("a"), [](size_t i) { return i % 2 ? " unless " : " or "; });
    chain(n, same("f(x)"), same(" + "));
    // out.back() is the f(x) chain just added, so only that chain gets the template that defines
    // f.
    out.back().insert(0, "with (f(m) = rate(m[5m])) ");
  }
  return out;
}

// Query sources append to queries in command-line order, which fixes each given query's index. A
// repeated --generate or --mutate keeps only the last value.
struct Options {
  std::vector<std::string> queries;
  size_t generate = 0, mutate = 0;
  uint64_t seed = 1;
  unsigned threads = 4;
  bool facts = true;
  size_t show = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the option's value and moves i past it; a missing value ends the
    // program with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "split_diff: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--jsonl") {
      AddJsonl(value(), &o.queries);
    } else if (a == "--lines") {
      AddLines(value(), &o.queries);
    } else if (a == "--raw") {
      o.queries.push_back(ReadFile(value()));
    } else if (a == "--cxx") {
      AddCxxStrings(value(), &o.queries);
    } else if (a == "--generate") {
      o.generate = std::stoull(value());
    } else if (a == "--mutate") {
      o.mutate = std::stoull(value());
    } else if (a == "--chains") {
      for (std::string& q : Chains()) o.queries.push_back(std::move(q));
    } else if (a == "--seed") {
      o.seed = std::stoull(value());
    } else if (a == "--threads") {
      o.threads = static_cast<unsigned>(std::stoul(value()));
    } else if (a == "--show") {
      o.show = std::stoull(value());
    } else if (a == "--no-facts") {
      o.facts = false;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "split_diff: unknown option %s\n", a.c_str());
      return 2;
    } else {
      dirs.push_back(a);
    }
  }
  if (dirs.size() != 2) {
    std::fprintf(stderr, "usage: split_diff [OPTIONS] REF_DIR NEW_DIR (see the source's head)\n");
    return 2;
  }
  // Both builds load before any query runs, so a broken directory stops the tool with status 2.
  Build ref = Load(dirs[0]), next = Load(dirs[1]);

  // Query k: one of the given ones, then generated ones, then mutations of
  // the given and generated ones; each made from the seed and k alone.
  const size_t given = o.queries.size();
  // Query k is built by make from k and the seed alone, not stored, so threads can build indices
  // in any order and get the same text.
  const size_t total = given + o.generate + o.mutate;
  auto make = [&](size_t k) -> std::string {
    if (k < given) return o.queries[k];
    // Each generated query gets its own seed from the index; none is read from another query.
    if (k < given + o.generate) return Generator(o.seed ^ (k * 0x100000001b3ull)).query();
    // A mutation picks a base among the given and generated queries and makes the generated ones
    // again from the seed rather than reading earlier results.
    Rng r(o.seed * 31 + k);
    size_t from = r.below(given + o.generate);
    std::string base = from < given
                           ? o.queries[from]
                           : Generator(o.seed ^ ((given + from) * 0x100000001b3ull)).query();
    // Long bases, such as chains or raw files, are cut to 4096 bytes, so their mutations only
    // change the first 4096 bytes.
    if (base.size() > 4096) base.resize(4096);
    return Mutate(base, r);
  };

  // Shows what the sources produce, using only the reference build without facts. The text after
  // "\nr1: " is the error message, and "ok" is printed when it is empty.
  for (size_t k = 0; k < o.show && k < total; ++k) {
    std::string q = make(k);
    bool rejected;
    std::string a = Answer(ref, q.c_str(), false, &rejected);
    std::printf("%s\n  %s\n", Escaped(q, 300).c_str(),
                rejected ? Escaped(a.substr(a.find("\nr1: ") + 5), 200).c_str() : "ok");
  }
  // fetch_add on nextIndex hands each index to exactly one thread. failed counts the reference's
  // rejections, and differ counts every difference, though only those with prior counts 0 to 19
  // are printed.
  std::atomic<size_t> nextIndex{0}, differ{0}, failed{0};
  std::mutex printing;
  auto work = [&]() {
    while (true) {
      size_t k = nextIndex.fetch_add(1);
      if (k >= total) return;
      std::string q = make(k);
      // Cuts the query at its first NUL, so the printed query is the bytes both interfaces
      // actually receive.
      q.resize(std::strlen(q.c_str()));
      bool rejected, ignored;
      // Only the reference's rejection is counted; the new build's flag goes unread.
      std::string a = Answer(ref, q, o.facts, &rejected), b = Answer(next, q, o.facts, &ignored);
      if (rejected) failed.fetch_add(1);
      if (a == b) continue;
      if (differ.fetch_add(1) < 20) {
        std::lock_guard<std::mutex> lock(printing);
        // Both answers from a little before their first difference.
        size_t at =
            std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
            a.begin();
        // Printing starts up to 200 bytes before the first difference. When one answer is a prefix
        // of the other, at is the shorter length. For at=450 the output starts at byte 250 and
        // shows up to 1000 bytes of each answer.
        size_t from = at > 200 ? at - 200 : 0;
        std::printf(
            "query %zu differs at byte %zu of the answers: \"%s\"\n--- %s\n%s\n+++ %s\n%s\n\n", k,
            at, Escaped(q).c_str(), dirs[0].c_str(),
            Escaped(std::string_view(a).substr(from), 1000).c_str(), dirs[1].c_str(),
            Escaped(std::string_view(b).substr(from), 1000).c_str());
      }
    }
  };
  std::vector<std::thread> pool;
  // A thread count of 0 still runs one thread.
  for (unsigned t = 0; t < std::max(1u, o.threads); ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  std::printf(
      "%zu queries compared (%zu given, %zu generated, %zu mutated; %zu rejected): %zu differ\n",
      total, given, o.generate, o.mutate, failed.load(), differ.load());
  // Exits with 0 when no answer differs and 1 otherwise; usage and load errors have already exited
  // with 2.
  return differ.load() == 0 ? 0 : 1;
}

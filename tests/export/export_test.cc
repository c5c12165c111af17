/*
 * Tests the exported C function SplitBinaryOp, whose result holds two separately allocated
 * strings: r0, the JSON document on success, and r1, the error message on failure, each freed with
 * FreeString. The support helpers Call and CallRaw give the same pair as a CallOutcome of doc and
 * err, which most tests compare. A small JSON reader parses documents so that queries with invalid
 * UTF-8 can be checked to yield valid JSON with the expected fields. A final test runs many
 * queries on several threads and requires the results to match single-threaded ones.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "promsplit.h"
#include "support/c_boundary.h"

namespace {

// A null query counts as the empty query: both strings are still allocated, r0 empty and r1 a
// non-empty message. FreeString(nullptr) must also return without crashing the test.
TEST(Export, NullQueryIsTheEmptyQuery) {
  SplitBinaryOpResult r = SplitBinaryOp(nullptr);
  ASSERT_NE(r.r0, nullptr);
  ASSERT_NE(r.r1, nullptr);
  EXPECT_STREQ(r.r0, "");
  EXPECT_GT(std::strlen(r.r1), 0u);
  FreeString(r.r0);
  FreeString(r.r1);
  FreeString(nullptr);
}

using Outcome = promsplit::support::CallOutcome;
using promsplit::support::Call;
using promsplit::support::CallRaw;

// The exact message for an empty query; whitespace-only input and a query that starts with NUL
// must give it too.
const char kEmptyQueryMessage[] =
    R"(singleExpr: unexpected token ""; want "(", "{", "-", "+"; unparsed data: "")";

TEST(Export, EmptyQueriesFailAlike) {
  // CallRaw takes a raw pointer, so a null pointer can be passed; Call takes a string.
  EXPECT_EQ(CallRaw(nullptr), (Outcome{"", kEmptyQueryMessage}));
  EXPECT_EQ(Call(""), (Outcome{"", kEmptyQueryMessage}));
  EXPECT_EQ(Call(" \t\r\n"), (Outcome{"", kEmptyQueryMessage}));
}

TEST(Export, EmptySideIsAOneByteBlock) {
  // Each side is its own block holding just the NUL byte; freeing each
  // once (here and in Call) is all a caller does.
  char up[] = "up", ab[] = "a b";
  // On success r1 is empty yet a block of its own apart from r0, so a caller frees both strings of
  // every result, whatever the outcome.
  SplitBinaryOpResult ok = SplitBinaryOp(up);
  ASSERT_NE(ok.r1, nullptr);
  EXPECT_EQ(ok.r1[0], '\0');
  EXPECT_NE(ok.r0, ok.r1);
  // "a b" parses "a" and then fails on the leftover "b"; r0 is then its own empty block.
  SplitBinaryOpResult bad = SplitBinaryOp(ab);
  ASSERT_NE(bad.r0, nullptr);
  EXPECT_EQ(bad.r0[0], '\0');
  EXPECT_STREQ(bad.r1, R"(unparsed data left: "b")");
  FreeString(ok.r0);
  FreeString(ok.r1);
  FreeString(bad.r0);
  FreeString(bad.r1);
}

// Equal texts in distinct blocks mean no result string is shared between calls: first is freed
// before second is compared against a further Call, so a shared block would show up there.
TEST(Export, SameQueryGivesEqualTextsInDistinctBlocks) {
  for (std::string query : {"a > 1 or b", "a b"}) {
    SCOPED_TRACE(query);
    // query.data() gives a NUL-terminated buffer, which is what the C function reads.
    SplitBinaryOpResult first = SplitBinaryOp(query.data());
    SplitBinaryOpResult second = SplitBinaryOp(query.data());
    EXPECT_STREQ(first.r0, second.r0);
    EXPECT_STREQ(first.r1, second.r1);
    EXPECT_NE(first.r0, second.r0);
    EXPECT_NE(first.r1, second.r1);
    FreeString(first.r0);
    FreeString(first.r1);
    EXPECT_EQ(Call(query), (Outcome{second.r0, second.r1}));
    FreeString(second.r0);
    FreeString(second.r1);
  }
}

// The query is read only up to its first NUL, so "up\0 or b" gives the same result as "up", and a
// leading NUL gives the empty-query message.
TEST(Export, QueryEndsAtTheFirstNul) {
  char upThenMore[] = "up\0 or b";
  EXPECT_EQ(CallRaw(upThenMore), Call("up"));
  char validPrefix[] = "a or b\0 c d";
  EXPECT_EQ(CallRaw(validPrefix), Call("a or b"));
  char nothing[] = "\0up";
  EXPECT_EQ(CallRaw(nothing), (Outcome{"", kEmptyQueryMessage}));
}

// A literal's \x00 puts a NUL into a regexp, and the engine's message
// quotes the pattern raw: the message must still arrive whole.
TEST(Export, MessageWithANulArrivesWhole) {
  // In the raw string the query holds the four characters \x00, which the label literal turns into
  // a NUL byte inside the regexp.
  Outcome o = Call(R"(x{l=~"a\x00(b"})");
  EXPECT_EQ(o.doc, "");
  EXPECT_TRUE(o.err.starts_with(R"(cannot expand WITH expressions: invalid regexp in l="a\x00)"))
      << o.err;
  EXPECT_TRUE(o.err.ends_with(R"(^(?:a\x00(b)$)")) << o.err;
}

TEST(Export, OverviewExample) {
  const char kWant[] =
      R"json({"is_binary_op":true,"left":{"is_binary_op":true,"left":{"is_binary_op":false,"left":null,"right":null,"op":"","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"rate(x[5m])"},"right":{"is_binary_op":false,"left":null,"right":null,"op":"","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"1"},"op":"\u003e","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"rate(x[5m]) \u003e 1"},"right":{"is_binary_op":false,"left":null,"right":null,"op":"","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"up"},"op":"and","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"(rate(x[5m]) \u003e 1) and up"})json";
  EXPECT_EQ(Call("rate(x[5m]) > 1 and up"), (Outcome{kWant, ""}));
}

// A small reader for the documents: objects, arrays, strings, true, false
// and null, without whitespace. Strings are decoded to UTF-8; raw bytes in
// them must be valid UTF-8 and not control characters.
struct JsonValue {
  // One struct serves every kind; only the fields for its kind are filled.
  enum Kind { kNull, kBool, kString, kArray, kObject } kind = kNull;
  bool b = false;
  std::string s;
  std::vector<JsonValue> items;
  // keys[i] names items[i]; arrays use items alone and leave keys empty.
  std::vector<std::string> keys;  // of an object, beside its values in items

  // A linear search that returns the first matching key. A missing key, or a value that is no
  // object, gives the static null value, whose keys are empty, so chained lookups such as
  // root["a"]["b"] keep giving null instead of failing.
  const JsonValue& operator[](std::string_view key) const {
    static const JsonValue kMissing;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return items[i];
    }
    return kMissing;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : t_(text) {}

  // The value that is the whole text, or false.
  bool ReadDocument(JsonValue* v) { return Value(v) && i_ == t_.size(); }

 private:
  // Consumes the word only on an exact match at i_; substr stops at the end of the text, so a
  // shorter tail just fails to match.
  bool Literal(std::string_view word) {
    if (t_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  // Chooses by the first byte. No whitespace is skipped and numbers are not read, so either in a
  // document makes the read fail; on failure v may be left partly filled.
  bool Value(JsonValue* v) {
    if (i_ >= t_.size()) return false;
    switch (t_[i_]) {
      case 'n':
        v->kind = JsonValue::kNull;
        return Literal("null");
      case 't':
        v->kind = JsonValue::kBool;
        v->b = true;
        return Literal("true");
      case 'f':
        v->kind = JsonValue::kBool;
        return Literal("false");
      case '"':
        v->kind = JsonValue::kString;
        return String(&v->s);
      case '[':
        v->kind = JsonValue::kArray;
        ++i_;
        // An empty array is accepted only as "[]" with nothing between.
        if (Literal("]")) return true;
        do {
          // The element is added before it is read, so a failed element leaves a partial entry
          // behind; the whole read fails then anyway.
          v->items.emplace_back();
          if (!Value(&v->items.back())) return false;
        } while (Literal(","));
        return Literal("]");
      case '{':
        v->kind = JsonValue::kObject;
        ++i_;
        if (Literal("}")) return true;
        do {
          v->keys.emplace_back();
          v->items.emplace_back();
          if (!String(&v->keys.back()) || !Literal(":") || !Value(&v->items.back())) return false;
        } while (Literal(","));
        return Literal("}");
      default:
        return false;
    }
  }

  static void AppendUtf8(std::string* out, unsigned r) {
    if (r < 0x80) {
      *out += static_cast<char>(r);
    } else if (r < 0x800) {
      *out += static_cast<char>(0xC0 | r >> 6);
      *out += static_cast<char>(0x80 | (r & 0x3F));
    } else {
      *out += static_cast<char>(0xE0 | r >> 12);
      *out += static_cast<char>(0x80 | (r >> 6 & 0x3F));
      *out += static_cast<char>(0x80 | (r & 0x3F));
    }
  }

  // Length of the valid UTF-8 sequence at i_, or 0.
  size_t Utf8Length() const {
    // Past the end, at gives 0, which no continuation range accepts, so a truncated sequence
    // returns 0.
    auto at = [&](size_t k) -> unsigned {
      return i_ + k < t_.size() ? static_cast<unsigned char>(t_[i_ + k]) : 0;
    };
    auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
      return at(k) >= lo && at(k) <= hi;
    };
    unsigned c = at(0);
    // Lead bytes 0xC0 and 0xC1 fall outside this range, since they could only start overlong
    // two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
      // After 0xE0 the second byte must be at least 0xA0, refusing overlong forms; after 0xED it
      // must be at most 0x9F, refusing encoded surrogates.
      unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
      // After 0xF0 the second byte must be at least 0x90, refusing overlong forms; after 0xF4 it
      // must be at most 0x8F, refusing code points above U+10FFFF.
      unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
      return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
  }

  bool String(std::string* out) {
    if (!Literal("\"")) return false;
    while (i_ < t_.size()) {
      unsigned char c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      // JSON allows no raw control bytes inside strings.
      if (c < 0x20) return false;
      // A byte of 0x80 or above must begin a whole valid sequence, which is copied through as it
      // stands.
      if (c >= 0x80) {
        size_t n = Utf8Length();
        if (n == 0) return false;
        out->append(t_.substr(i_, n));
        i_ += n;
        continue;
      }
      ++i_;
      if (c != '\\') {
        *out += static_cast<char>(c);
        continue;
      }
      if (i_ >= t_.size()) return false;
      char e = t_[i_++];
      static const std::map<char, char> kSimple = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},
                                                   {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                                   {'r', '\r'}, {'t', '\t'}};
      if (auto it = kSimple.find(e); it != kSimple.end()) {
        *out += it->second;
        continue;
      }
      if (e != 'u' || i_ + 4 > t_.size()) return false;
      unsigned r = 0;
      for (int k = 0; k < 4; ++k) {
        char h = t_[i_++];
        // Upper-case hexadecimal digits give -1 and fail the read.
        int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
        if (d < 0) return false;  // the documents write lower-case hexadecimal
        r = r * 16 + static_cast<unsigned>(d);
      }
      // Surrogate escapes are refused outright, so no surrogate pairs are decoded.
      if (r >= 0xD800 && r <= 0xDFFF) return false;  // never needed here
      AppendUtf8(out, r);
    }
    // Reaching the end of the text without a closing quote fails.
    return false;
  }

  std::string_view t_;
  size_t i_ = 0;
};

// A failed read is recorded as a test failure, but the value is still returned so the caller's
// checks go on.
JsonValue ReadDocument(const std::string& doc) {
  JsonValue v;
  EXPECT_TRUE(JsonReader(doc).ReadDocument(&v)) << doc;
  return v;
}

TEST(Export, InvalidUtf8InAQueryGivesValidJson) {
  const std::string kReplacement = "\xef\xbf\xbd";
  // Codes write invalid bytes as \x escapes, so the replacement character
  // turns up only in modifier lists, which hold the names themselves.
  struct Case {
    std::string query;
    std::string code;                 // of the root
    std::vector<std::string> onArgs;  // of the root's group modifier
  };
  // In the on() cases a backslash comes before raw bytes of a label name: the code writes invalid
  // bytes as \x escapes, while the argument list holds one U+FFFD for each invalid byte, so
  // \xc0\xaf gives two.
  const Case cases[] = {
      // A raw invalid byte in a string literal reads as U+FFFD, which is a
      // valid character; an escaped one stays a byte and renders as \x.
      {"a{l=\"\xff\"} > 1", "a{l=\"\xef\xbf\xbd\"} > 1", {}},
      {R"(a{l="\xc3"} or b{l="\xed\xa0\x80"})", R"(a{l="\xc3"} or b{l="\xed\xa0\x80"})", {}},
      {"# \xff\x80 comment\nup", "up", {}},
      {"a and on(x\\\xff, \\\xc0\\\xaf) b",
       R"(a and on (x\xff, \xc0\xaf) b)",
       {"x" + kReplacement, kReplacement + kReplacement}},
      {"a and on(x\\\xe2\x80\xa8) b", R"(a and on (x\xe2\x80\xa8) b)", {"x\xe2\x80\xa8"}},
      {"a and on(\\\xc3\xa9) b", "a and on (\\\xc3\xa9) b", {"\xc3\xa9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    Outcome o = Call(c.query);
    ASSERT_EQ(o.err, "");
    JsonValue root = ReadDocument(o.doc);
    EXPECT_EQ(root["code"].s, c.code);
    size_t replacements = 0;
    for (size_t p = o.doc.find("\\ufffd"); p != std::string::npos;
         p = o.doc.find("\\ufffd", p + 1)) {
      ++replacements;
    }
    size_t wantReplacements = 0;
    for (const std::string& a : c.onArgs) {
      for (size_t p = a.find(kReplacement); p != std::string::npos;
           p = a.find(kReplacement, p + 1)) {
        ++wantReplacements;
      }
    }
    EXPECT_EQ(replacements, wantReplacements) << o.doc;
    // Cases without an on() list stop after the count.
    if (c.onArgs.empty()) continue;
    // A missing key gives the null value, whose kind then fails the array check.
    const JsonValue& args = root["group_modifier"]["args"];
    ASSERT_EQ(args.kind, JsonValue::kArray) << o.doc;
    std::vector<std::string> got;
    for (const JsonValue& a : args.items) got.push_back(a.s);
    EXPECT_EQ(got, c.onArgs);
  }
}

// Queries for the concurrency run: repeated ones, WITH templates (the
// built-in ones included), regular expressions that hit and miss the
// cache, and failures.
std::vector<std::string> ConcurrencyQueries() {
  std::vector<std::string> q = {
      "rate(x[5m]) > 1 and up",
      "a > 1 or b",
      "a == on(job) group_left(x) b",
      R"(with (f(a) = rate(a[5m]) > 1, g = {job=~"api|web"}) f(x{g}) or f(y{g}) unless z)",
      R"(with (f(l) = sum(x) by (l) > 2 and on(l) y) f((job, instance)))",
      R"(with (l = (job, instance)) sum(x) by (l) > 2 and on(l) y)",
      R"(ru(free, max) > 0.5 or ttf(node_filesystem_avail_bytes) < 3600)",
      R"(median_over_time(x[1h]) > 1 and alias(y, "z") unless range_median(q))",
      R"(x{job=~"a(b|c)*d+", env!~"prod-.*"} > 1 or y{path=~"/api/v[0-9]+/.*"})",
      R"(x{job=~"("})",
      R"(x{job=~"[a-"} or y)",
      "sum(a",
      "a b",
      "",
      "1 > 2 or a",
      R"(a{job="<x>"} > 1)",
  };
  // Each of the 150 generated queries has a regexp of its own, while i % 7 gives the inner pattern
  // only seven values, so some patterns repeat across queries; every tenth query also adds an
  // unclosed "(" pattern that fails to compile.
  for (int i = 0; i < 150; ++i) {
    std::string n = std::to_string(i), v = std::to_string(i % 7);
    std::string s = "rate(m";
    s.append(n).append("{job=~\"j").append(n).append(".*|k\"}[5m]) > ").append(n);
    s.append(" or with (f(a) = a + ").append(n).append(") f(y{i=~\"v").append(v).append("|w\"})");
    q.push_back(s);
    if (i % 10 == 0) q.push_back(std::string("x{job=~\"(").append(n).append("\"}"));
  }
  return q;
}

// The threads run first, so that first uses (templates, cache misses) race
// too.
TEST(ExportConcurrency, ThreadsMatchSingleThreadedResults) {
  // The list holds failing queries beside successful ones, so the threads must agree on error
  // messages as well as on documents.
  promsplit::support::ExpectThreadsAgree(ConcurrencyQueries(), 8, 20, /*startTogether=*/false);
}

}  // namespace

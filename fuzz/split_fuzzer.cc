// libFuzzer target for the splitter. Beyond "no crash, no leak" (the
// sanitizers and LeakSanitizer see to those) every input must keep these
// properties:
//
//  1. The outcome is a document or a non-empty message, never both.
//  2. The document is exactly the format callers decode: one object per
//     node with the seven members in their order, no whitespace, strings
//     escaped the one way the writer escapes them, nothing after the root.
//     A node is a split node exactly when both children are objects and its
//     operator is one of the nine split operators; a leaf has null
//     children, no operator and empty modifiers; a comparison's children
//     are leaves; a split node's text is built from its children's texts.
//  3. The public C functions give the same outcome as the core (up to a
//     NUL, which ends a C text).
//  4. The root's text is canonical: splitting it again succeeds and gives
//     the very same document.
//  5. On a thread with a small stack the outcome is the same, or the stack
//     guard's message.
//  6. The two roads of query/path_agreement.h agree: the parse for
//     expansion gives the outcome of the direct parse, single-token
//     scanning gives the tokens of the batch lexer, and checking every
//     regexp with the engine gives the outcome of the literal-regexp road.
//     So do the document's two: a split node of two leaves laid out and
//     written without the walk over the tree, and with it.
//
// Property 4 cannot hold, by the rules of the system itself, for a few
// shapes of query; they are skipped, and only they (see Unstable below).
//
// The reader below is a loop over an explicit stack, since trees nest
// thousands of levels deep along chains of `or`.
#include <pthread.h>

#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "facts/facts_query.h"
#include "promql/promql.h"
#include "promsplit.h"
#include "query/parse.h"
#include "query/path_agreement.h"
#include "query/scanning/keywords.h"
#include "query/tree/ast.h"

namespace {

// Bigger inputs find nothing new and only slow the search down; an or-chain
// of this size already gives a document of hundreds of megabytes.
constexpr size_t kMaxInput = 64 * 1024;

// Documents grow with the square of a chain's length (an or-chain of this
// input size writes hundreds of megabytes). Above this size only the
// document's format is checked: the C boundary's copy and a second split
// would take the run past its memory and time limits.
constexpr size_t kHeavyDocument = size_t{64} << 20;

std::string_view gQuery;  // the current input, for the failure report

[[noreturn]] void Fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "\n*** property failed: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "    detail: %.*s\n",
                 static_cast<int>(std::min<size_t>(detail.size(), 2000)), detail.data());
  }
  std::fprintf(stderr, "    query (%zu bytes): %.*s\n", gQuery.size(),
               static_cast<int>(std::min<size_t>(gQuery.size(), 2000)), gQuery.data());
  std::abort();
}

void Check(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) Fail(what, detail);
}

bool IsCompareOp(std::string_view op) {
  return op == "==" || op == "!=" || op == ">" || op == "<" || op == ">=" || op == "<=";
}

bool IsSplitOp(std::string_view op) {
  return IsCompareOp(op) || op == "and" || op == "or" || op == "unless";
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // the writer uses lower case only
}

// Length of the valid UTF-8 sequence at s[0], or 0.
size_t Utf8Width(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

void AppendUtf8(std::string& dst, uint32_t cp) {
  if (cp < 0x80) {
    dst.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    dst.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    dst.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    dst.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    dst.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    dst.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A strict reader of the document format, nothing more general.
class DocReader {
 public:
  explicit DocReader(std::string_view doc) : t_(doc) {}

  // Checks the whole document; returns the root's text.
  std::string Read() {
    std::vector<Frame> stack;
    stack.emplace_back();
    Node done;  // the node finished last, handed to its parent
    bool haveDone = false;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (haveDone) {
        haveDone = false;
        (f.state == kLeft ? f.left : f.right) = std::move(done);
        (f.state == kLeft ? f.hasLeft : f.hasRight) = true;
        f.state = f.state == kLeft ? kRight : kTail;
        continue;
      }
      switch (f.state) {
        case kStart:
          Expect("{\"is_binary_op\":");
          if (Take("true")) {
            f.isBinary = true;
          } else {
            Expect("false");
          }
          Expect(",\"left\":");
          f.state = kLeft;
          if (!Take("null")) {
            stack.emplace_back();
            continue;
          }
          f.state = kRight;
          break;
        case kLeft:
          Fail("reader: bad state");
        case kRight:
          Expect(",\"right\":");
          if (!Take("null")) {
            stack.emplace_back();
            continue;
          }
          f.state = kTail;
          break;
        case kTail: {
          Node n;
          n.isBinary = f.isBinary;
          Expect(",\"op\":");
          std::string op = String();
          Expect(",\"group_modifier\":");
          Mod group = Modifier();
          Expect(",\"join_modifier\":");
          Mod join = Modifier();
          Expect(",\"code\":");
          n.code = String();
          Expect("}");
          CheckNode(f, op, group, join, n.code);
          done = std::move(n);
          haveDone = true;
          stack.pop_back();
          break;
        }
      }
    }
    Check(i_ == t_.size(), "document: bytes after the root object");
    return done.code;
  }

 private:
  enum State { kStart, kLeft, kRight, kTail };
  struct Node {
    bool isBinary = false;
    std::string code;
  };
  struct Mod {
    std::string op;
    bool hasArgs = false;
  };
  struct Frame {
    State state = kStart;
    bool isBinary = false;
    bool hasLeft = false, hasRight = false;
    Node left, right;
  };

  void CheckNode(const Frame& f, const std::string& op, const Mod& group, const Mod& join,
                 const std::string& code) {
    if (!f.isBinary) {
      Check(!f.hasLeft && !f.hasRight, "leaf: has a child", code);
      Check(op.empty(), "leaf: has an operator", code);
      Check(group.op.empty() && join.op.empty() && !group.hasArgs && !join.hasArgs,
            "leaf: has a modifier", code);
      return;
    }
    Check(f.hasLeft && f.hasRight, "split node: a child is null", code);
    Check(IsSplitOp(op), "split node: not a split operator", op);
    Check(group.op.empty() || group.op == "on" || group.op == "ignoring", "group modifier",
          group.op);
    Check(join.op.empty() || join.op == "group_left" || join.op == "group_right", "join modifier",
          join.op);
    if (IsCompareOp(op)) {
      Check(!f.left.isBinary && !f.right.isBinary, "comparison: a child is split", code);
    }
    // The operands are the children's texts, bare or in parentheses.
    std::string_view c = code, l = f.left.code, r = f.right.code;
    if (c.starts_with('(') && c.substr(1).starts_with(l) &&
        c.substr(1 + l.size()).starts_with(')')) {
      c.remove_prefix(l.size() + 2);
    } else {
      Check(c.starts_with(l), "split node: text does not start with its left operand", code);
      c.remove_prefix(l.size());
    }
    Check(c.starts_with(' ') && c.substr(1).starts_with(op) &&
              c.substr(1 + op.size()).starts_with(' '),
          "split node: no operator after the left operand", code);
    if (c.ends_with(')') && c.substr(0, c.size() - 1).ends_with(r) &&
        c.substr(0, c.size() - 1 - r.size()).ends_with(" (")) {
      return;
    }
    Check(c.ends_with(r) && c.substr(0, c.size() - r.size()).ends_with(' '),
          "split node: text does not end with its right operand", code);
  }

  // {"op":…,"args":null|[…]}
  Mod Modifier() {
    Mod m;
    Expect("{\"op\":");
    m.op = String();
    Expect(",\"args\":");
    m.hasArgs = !Take("null");
    if (m.hasArgs) {
      Check(!m.op.empty(), "modifier: a list without a modifier word");
      Expect("[");
      if (!Take("]")) {
        for (;;) {
          Check(!String().empty(), "modifier: empty label name");
          if (Take("]")) break;
          Expect(",");
        }
      }
    }
    Expect("}");
    return m;
  }

  // A JSON string as the writer produces it; returns its decoded bytes.
  std::string String() {
    Expect("\"");
    std::string out;
    for (;;) {
      // Most bytes are plain ASCII that stands for itself; take a run at once.
      size_t run = i_;
      while (run < t_.size() && IsPlain(static_cast<unsigned char>(t_[run]))) ++run;
      out.append(t_.substr(i_, run - i_));
      i_ = run;
      Check(i_ < t_.size(), "string: not terminated");
      unsigned char c = static_cast<unsigned char>(t_[i_]);
      if (c == '"') {
        ++i_;
        return out;
      }
      if (c == '\\') {
        Check(i_ + 1 < t_.size(), "string: escape at end");
        char e = t_[i_ + 1];
        i_ += 2;
        switch (e) {
          case '"':
            out.push_back('"');
            continue;
          case '\\':
            out.push_back('\\');
            continue;
          case 'n':
            out.push_back('\n');
            continue;
          case 'r':
            out.push_back('\r');
            continue;
          case 't':
            out.push_back('\t');
            continue;
          case 'u':
            break;
          default:
            Fail("string: unknown escape", t_.substr(i_ - 2, 2));
        }
        Check(i_ + 4 <= t_.size(), "string: short \\u escape");
        uint32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
          int h = HexValue(t_[i_ + k]);
          Check(h >= 0, "string: bad \\u digit", t_.substr(i_, 4));
          cp = cp * 16 + static_cast<uint32_t>(h);
        }
        i_ += 4;
        // Only what the writer must escape, and nothing it writes as a
        // short escape.
        bool allowed = (cp < 0x20 && cp != '\n' && cp != '\r' && cp != '\t') || cp == '<' ||
                       cp == '>' || cp == '&' || cp == 0x2028 || cp == 0x2029 || cp == 0xFFFD;
        Check(allowed, "string: needless \\u escape", t_.substr(i_ - 6, 6));
        AppendUtf8(out, cp);
        continue;
      }
      Check(c >= 0x20, "string: raw control byte");
      Check(c != '<' && c != '>' && c != '&', "string: raw <, > or &");
      size_t w = Utf8Width(t_.substr(i_));
      Check(w > 0, "string: invalid UTF-8");
      std::string_view seq = t_.substr(i_, w);
      Check(seq != "\xe2\x80\xa8" && seq != "\xe2\x80\xa9", "string: raw U+2028 or U+2029");
      out.append(seq);
      i_ += w;
    }
  }

  static bool IsPlain(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  }

  bool Take(std::string_view s) {
    if (t_.substr(i_, s.size()) != s) return false;
    i_ += s.size();
    return true;
  }

  void Expect(std::string_view s) {
    if (!Take(s)) {
      std::string detail = "want " + std::string(s) + " at byte " + std::to_string(i_) + ": " +
                           std::string(t_.substr(i_, 80));
      Fail("document: unexpected text", detail);
    }
  }

  std::string_view t_;
  size_t i_ = 0;
};

struct Outcome {
  bool ok = false;
  std::string text;  // the document, or the message
};

// The core as a call on this thread uses it: the process-wide state and the
// thread's stack guard (found once per thread, as the library does); or
// with every query parsed for expansion.
Outcome SplitCore(std::string_view q, bool forceExpansion = false, bool engineRegexps = false,
                  bool walkAlways = false) {
  thread_local const promsplit::StackGuard guard = promsplit::StackGuard::ForThisThread();
  promsplit::Arena arena;
  promsplit::promql::Document doc;
  doc.WalkAlways(walkAlways);
  promsplit::ParseEnv env = promsplit::SharedParseEnv(guard);
  env.forceExpansion = forceExpansion;
  env.engineRegexps = engineRegexps;
  promsplit::Status st = promsplit::promql::SplitBinaryOp(q, arena, env, &doc);
  if (!st.ok()) return {false, std::string(st.message())};
  std::string text(doc.size(), '\0');
  doc.Write(text.data());
  return {true, std::move(text)};
}

// The facts come from the same parse as the document: the same document or
// message, one fact per node, every node placed, every place inside the
// query, and an error's place too.
void CheckFacts(std::string_view q, const Outcome& core) {
  promsplit::facts::FactsOutcome f;
  promsplit::facts::SplitWithFacts(q, &f);
  // Running out of memory is the one outcome a second call may not share.
  if (!f.ok && f.message == "out of memory") return;
  Check(f.ok == core.ok, "facts: a different outcome", f.message.substr(0, 500));
  std::string want = core.text;
  if (!core.ok) promsplit::SetVisibleMessage(core.text, &want);
  Check((f.ok ? f.document : f.message) == want, "facts: a different document or message");
  if (!f.ok) {
    bool none = f.begin == promsplit::kNoOffset && f.end == promsplit::kNoOffset;
    Check(none || (f.begin <= f.end && f.end <= q.size()), "facts: the error's place is outside");
    return;
  }
  size_t nodes = 0;
  for (size_t at = f.document.find("\"is_binary_op\""); at != std::string::npos;
       at = f.document.find("\"is_binary_op\"", at + 1)) {
    ++nodes;
  }
  Check(f.nodes.size() == nodes, "facts: not one fact per node");
  Check(f.unplaced == 0, "facts: a node without a place");
  for (const promsplit::facts::NodeFacts& n : f.nodes) {
    Check(n.span.begin <= n.span.end && n.span.end <= q.size(), "facts: a span outside the query");
  }
}

// One worker thread with a 64 KiB stack, kept for the whole run (a host's
// worker thread serves many calls, and a thread per input would halve the
// rate of the search).
class SmallStackWorker {
 public:
  SmallStackWorker() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t t;
    Check(pthread_create(&t, &attr, &SmallStackWorker::Loop, this) == 0,
          "small stack: cannot start the worker");
    pthread_attr_destroy(&attr);
    pthread_detach(t);
  }

  Outcome Split(std::string_view q) {
    std::unique_lock<std::mutex> lock(mu_);
    query_ = q;
    pending_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return !pending_; });
    return std::move(out_);
  }

 private:
  static void* Loop(void* arg) {
    auto* w = static_cast<SmallStackWorker*>(arg);
    std::unique_lock<std::mutex> lock(w->mu_);
    for (;;) {
      w->cv_.wait(lock, [w] { return w->pending_; });
      w->out_ = SplitCore(w->query_);
      w->pending_ = false;
      w->cv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool pending_ = false;
  std::string_view query_;
  Outcome out_;
};

Outcome SplitOnSmallStack(std::string_view q) {
  static SmallStackWorker* worker = new SmallStackWorker;  // lives as long as the run
  return worker->Split(q);
}

Outcome SplitPublic(const std::string& nulTerminated) {
  SplitBinaryOpResult r = SplitBinaryOp(const_cast<char*>(nulTerminated.c_str()));
  Check(r.r0 != nullptr && r.r1 != nullptr, "C API: a NULL text");
  Outcome o;
  std::string doc = r.r0, msg = r.r1;
  FreeString(r.r0);
  FreeString(r.r1);
  Check(doc.empty() != msg.empty(), "C API: not exactly one of document and message");
  o.ok = !doc.empty();
  o.text = o.ok ? doc : msg;
  return o;
}

// Trees whose text legitimately reads back as a different tree. Each shape
// follows from the rules of rendering and of the grammar, not from a fault
// (the rendering parenthesises only binary operations and writes plain
// names unescaped):
//
//  1. A selector whose name is empty (`{__name__=""}`, or a lone backslash
//     ending the query): the name is written as nothing, so the text is
//     "" or " or a".
//  2. A selector or function whose name is a keyword (`on\`, `\with(x)`,
//     `{__name__="inf"}`) or an aggregation's name (`\sum`, `\x41vg()`):
//     keywords are recognised on the token as written, so the bare name
//     reads back as the keyword (`a + on` is refused, `inf` is a number,
//     `WITH()` opens a block, `sum` wants an argument list, `Avg()` is the
//     aggregation avg, whose name is kept in lower case).
//  3. The number -0 (`0 * -1`): its text "-0" reads as 0 - 0, which folds
//     to 0.
//  4. Any other negative number as the left operand of *, /, %, atan2 or
//     ^, or under a rollup suffix (`(-2) * x`, `(-5)[5m]`): its text "-2"
//     is a unary minus, which binds looser than those and takes the
//     suffix with its operand: "0 - (2 * x)", "0 - 5[5m]".
//  5. An `@` operand with a rollup suffix of its own (`x @ (y @ 5)`,
//     `x @ (y offset 5m)`): it is written without parentheses, giving
//     "x @ y @ 5" (duplicate `@`) or "x @ y offset 5m" (the offset moves).
//  6. `+` between a left operand whose text ends in a string literal (a
//     string, or a rollup whose `@` is a string) and a right operand whose
//     text starts with a string literal or with a name that no "(" or "{"
//     follows (`"a" + +x`, `(x @ "a") + "b"`, `"a" + (NaN)`): the string
//     grammar reads `"a" + x` as one string joining a template `x`.
//  7. A chain of more operators than the nesting limit (`a or a or …`
//     with over a thousand terms): every operand that is a binary operation
//     is written in parentheses, so the text of a left-leaning chain nests
//     one level per operator, and the parser refuses it past the limit.
//  8. A split operation whose modifier list a template made empty
//     (`with (f(l) = a and on(l) b) f(())`): the document writes that list
//     as [], while the text "on ()" reads back as no list, written null.
namespace shapes {
using namespace promsplit;

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

bool IsKeyword(std::string_view name) {
  static constexpr std::string_view kWords[] = {
      "on",  "ignoring", "group_left", "group_right", "bool",
      "by",  "without",  "limit",      "offset",      "with",
      "inf", "nan",      "and",        "or",          "unless",
      "if",  "ifnot",    "default",    "atan2",       "keep_metric_names",
  };
  for (std::string_view w : kWords) {
    if (EqualFold(name, w)) return true;
  }
  return false;
}

bool IsNegativeNumber(const Expr* e) {
  auto* n = As<NumberExpr>(e);
  return n != nullptr && !std::isnan(n->N) && std::signbit(n->N);
}

// Shape 6: the left operand's text ends in a string literal that opened a
// string expression.
bool EndsInString(const Expr* e) {
  if (Is<StringExpr>(e)) return true;
  auto* re = As<RollupExpr>(e);
  return re != nullptr && Is<StringExpr>(re->At);
}

// Shape 6: the right operand's text starts with a string literal, or with
// a name token that no "(" or "{" follows.
bool StartsLikeString(const Expr* e) {
  while (auto* re = As<RollupExpr>(e)) {
    ExprKind k = re->Expr->kind;
    if (k == ExprKind::kRollup || k == ExprKind::kBinaryOp) return false;  // in parentheses
    if (auto* ae = As<AggrFuncExpr>(re->Expr); ae != nullptr && !ae->Modifier->empty()) {
      return false;
    }
    e = re->Expr;
  }
  if (Is<StringExpr>(e)) return true;
  if (auto* n = As<NumberExpr>(e)) return std::isnan(n->N);  // "NaN"
  if (auto* me = As<MetricExpr>(e)) return me->isOnlyMetricGroup();
  return false;
}

// Shape 8: a modifier list that is present but names no label.
bool EmptyList(const ModifierExpr& m) {
  return m.hasArgs && m.Args.empty();
}

bool Unstable(const Expr* root) {
  std::vector<const Expr*> todo{root};
  while (!todo.empty()) {
    const Expr* e = todo.back();
    todo.pop_back();
    switch (e->kind) {
      case ExprKind::kBinaryOp: {
        auto* be = static_cast<const BinaryOpExpr*>(e);
        std::string_view op = promsplit::binaryOpRow(be->Op).name;
        if (IsNegativeNumber(be->Left()) &&
            (op == "*" || op == "/" || op == "%" || op == "atan2" || op == "^")) {
          return true;
        }
        if (op == "+" && EndsInString(be->Left()) && StartsLikeString(be->Right())) return true;
        if (IsSplitOp(op) && (EmptyList(be->GroupModifier()) || EmptyList(be->JoinModifier()))) {
          return true;
        }
        todo.push_back(be->Left());
        todo.push_back(be->Right());
        break;
      }
      case ExprKind::kAggrFunc:
        for (const Expr* a : static_cast<const AggrFuncExpr*>(e)->Args) todo.push_back(a);
        break;
      case ExprKind::kFunc: {
        auto* fe = static_cast<const FuncExpr*>(e);
        if (IsKeyword(fe->Name) || !promsplit::LookupAggrFunc(fe->Name).empty()) return true;
        for (const Expr* a : fe->Args) todo.push_back(a);
        break;
      }
      case ExprKind::kRollup: {
        auto* re = static_cast<const RollupExpr*>(e);
        if (IsNegativeNumber(re->Expr)) return true;
        todo.push_back(re->Expr);
        if (re->At != nullptr) {
          if (Is<RollupExpr>(re->At)) return true;
          todo.push_back(re->At);
        }
        break;
      }
      case ExprKind::kMetric: {
        auto* me = static_cast<const MetricExpr*>(e);
        if (me->hasNonEmptyMetricGroup()) {
          std::string_view name = me->LabelFilters()[0].Value();
          if (name.empty() || IsKeyword(name) || !promsplit::LookupAggrFunc(name).empty())
            return true;
        }
        break;
      }
      case ExprKind::kNumber: {
        double n = static_cast<const NumberExpr*>(e)->N;
        if (n == 0 && std::signbit(n)) return true;
        break;
      }
      default:
        break;
    }
  }
  return false;
}

}  // namespace shapes

void CheckStable(std::string_view query, const std::string& code, const std::string& doc) {
  {
    promsplit::Arena arena;
    promsplit::Result<promsplit::Expr*> tree = promsplit::Parse(query, arena);
    Check(tree.ok(), "Parse fails where the splitter succeeded");
    if (shapes::Unstable(*tree)) return;
  }
  Outcome again = SplitCore(code);
  // Shape 7, found by its outcome: only the parser knows where its nesting
  // limit falls on a given text.
  if (!again.ok && again.text.starts_with("query is nested deeper than ")) return;
  Check(again.ok, "stability: the root's text does not split again", again.text);
  if (again.text != doc) {
    std::string again2 = DocReader(again.text).Read();
    Check(again2 == code, "stability: the root's text changes on a second split",
          code + "\n    again:  " + again2);
    Fail("stability: same root text, different document", doc + "\n    again:  " + again.text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return -1;  // never added to the corpus
  std::string query(reinterpret_cast<const char*>(data), size);
  gQuery = query;

  // The core and the lexer read libFuzzer's own copy of the input, which
  // is exactly size bytes long: a scan that reads past the end of the text
  // is a heap overflow there, where the string's NUL and spare room would
  // hide it.
  std::string_view exact(reinterpret_cast<const char*>(data), size);
  {
    promsplit::Arena arena;
    std::string differ = promsplit::DifferenceOfTokenStreams(
        exact, promsplit::TokensFromLexer(exact, arena), promsplit::TokensOneByOne(exact, arena));
    Check(differ.empty(), "batch lexer and single-token scanning disagree", differ);
  }
  Outcome core = SplitCore(exact);
  if (!core.ok) Check(!core.text.empty(), "core: empty message");
  if (core.ok && core.text.size() > kHeavyDocument) {
    DocReader(core.text).Read();
    gQuery = {};
    return 0;
  }
  Outcome expanded = SplitCore(exact, /*forceExpansion=*/true);
  Check(expanded.ok == core.ok && expanded.text == core.text,
        "direct parse and parse for expansion disagree",
        core.text.substr(0, 500) + "\n    expansion: " + expanded.text.substr(0, 500));
  Outcome engine = SplitCore(exact, /*forceExpansion=*/false, /*engineRegexps=*/true);
  Check(engine.ok == core.ok && engine.text == core.text, "literal regexps and the engine disagree",
        core.text.substr(0, 500) + "\n    engine: " + engine.text.substr(0, 500));
  Outcome walked = SplitCore(exact, false, false, /*walkAlways=*/true);
  Check(walked.ok == core.ok && walked.text == core.text,
        "the document of a split node of two leaves and the walk's disagree",
        core.text.substr(0, 500) + "\n    walked: " + walked.text.substr(0, 500));

  // The C boundary reads the query up to its first NUL, so the outcomes are
  // comparable only for inputs that hold none. A message can hold a NUL of
  // its own: the regexp engine's error quotes the pattern raw, and a
  // string escape such as \x00 puts a NUL there; the C boundary writes such
  // a NUL as \x00, so that the caller gets the whole message.
  Outcome pub = SplitPublic(query);
  if (query.find('\0') == std::string::npos) {
    std::string want;
    for (char c : core.text) {
      if (c == '\0') {
        want += "\\x00";
      } else {
        want.push_back(c);
      }
    }
    Check(pub.ok == core.ok && pub.text == want, "C API and core disagree",
          want.substr(0, 500) + "\n    C API:  " + pub.text.substr(0, 500));
  }

  if (core.ok) {
    std::string code = DocReader(core.text).Read();
    CheckStable(query, code, core.text);
  }
  CheckFacts(query, core);

  // A quarter of the inputs (chosen by content, so a rerun repeats it) run
  // again on the small-stack worker: what does not fit must fail with the
  // stack guard's message, never crash, and what fits must come out the same.
  if (std::hash<std::string>{}(query) % 4 == 0) {
    Outcome small = SplitOnSmallStack(query);
    if (!(small.ok == core.ok && small.text == core.text)) {
      Check(!small.ok && small.text.find("query is nested too deeply for the stack of the "
                                         "calling thread") != std::string::npos,
            "small stack: a different outcome that is not the stack message",
            small.text.substr(0, 500));
    }
  }
  gQuery = {};
  return 0;
}

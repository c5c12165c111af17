#include "promql/split.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "base/json.h"
#include "base/utf8.h"
#include "promql/promql.h"
#include "query/parse.h"
#include "query/tree/ast.h"
#include "support/corpus_reader.h"
#include "support/split_support.h"

namespace promsplit::promql {
namespace {

// Expected documents. Texts passed to these helpers are already written as
// JSON string contents (escapes included, no quotes).
std::string Mod(std::string_view op = "", std::optional<std::vector<std::string>> args = {}) {
  std::string s = "{\"op\":\"" + std::string(op) + "\",\"args\":";
  if (!args) return s + "null}";
  s += "[";
  for (size_t i = 0; i < args->size(); ++i) {
    if (i > 0) s += ",";
    s += "\"" + (*args)[i] + "\"";
  }
  return s + "]}";
}

std::string Leaf(std::string_view code) {
  return R"({"is_binary_op":false,"left":null,"right":null,"op":"","group_modifier":)" + Mod() +
         R"(,"join_modifier":)" + Mod() + R"(,"code":")" + std::string(code) + "\"}";
}

std::string Node(std::string_view op, const std::string& left, const std::string& right,
                 std::string_view code, const std::string& group = Mod(),
                 const std::string& join = Mod()) {
  return R"({"is_binary_op":true,"left":)" + left + R"(,"right":)" + right + R"(,"op":")" +
         std::string(op) + R"(","group_modifier":)" + group + R"(,"join_modifier":)" + join +
         R"(,"code":")" + std::string(code) + "\"}";
}

// The two documents worked out by hand for the queries "a > 1 or b" and
// "a == on(job) group_left(x) b".
const char kOrOfComparison[] =
    R"({"is_binary_op":true,"left":{"is_binary_op":true,"left":{"is_binary_op":false,"left":null,"right":null,"op":"","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"a"},"right":{"is_binary_op":false,"left":null,"right":null,"op":"","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"1"},"op":"\u003e","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"a \u003e 1"},"right":{"is_binary_op":false,"left":null,"right":null,"op":"","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"b"},"op":"or","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"(a \u003e 1) or b"})";
const char kComparisonWithModifiers[] =
    R"({"is_binary_op":true,"left":{"is_binary_op":false,"left":null,"right":null,"op":"","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"a"},"right":{"is_binary_op":false,"left":null,"right":null,"op":"","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":"b"},"op":"==","group_modifier":{"op":"on","args":["job"]},"join_modifier":{"op":"group_left","args":["x"]},"code":"a == on (job) group_left (x) b"})";

std::string Split(std::string_view query) {
  Arena arena;
  std::string doc;
  Status st = support::SplitDocument(query, arena, &doc);
  EXPECT_TRUE(st.ok()) << st.message();
  return doc;
}

// Syntax trees built by hand, as Parse leaves them.
class HandBuiltTree : public testing::Test {
 protected:
  MetricExpr* Metric(std::string_view name) {
    auto* m = arena_.New<MetricExpr>();
    LabelFilter* f = arena_.NewArray<LabelFilter>(1);
    *f = LabelFilter("__name__", name, false, false);
    m->SetLabelFilters({f, 1});
    return m;
  }
  BinaryOpExpr* Binary(std::string_view op, Expr* left, Expr* right,
                       const ModifierExpr* group = &kNoModifier,
                       const ModifierExpr* join = &kNoModifier) {
    BinaryOpExpr* b = NewBinaryOp(arena_, group, join);
    b->Op = LookupBinaryOp(op)->id;
    b->SetLeft(left);
    b->SetRight(right);
    return b;
  }
  const ModifierExpr* Modifier(std::string_view op, std::initializer_list<std::string_view> args,
                               bool hasArgs = true) {
    auto* m = arena_.New<ModifierExpr>();
    m->Op = op;
    m->hasArgs = hasArgs;
    m->Args = {arena_.NewArray<std::string_view>(args.size()), args.size()};
    size_t i = 0;
    for (std::string_view a : args) m->Args[i++] = a;
    return m;
  }
  std::string Document(const Expr* e) {
    std::string doc = "stale";
    Status st = support::WriteDocument(e, arena_, &doc);
    EXPECT_TRUE(st.ok()) << st.message();
    return doc;
  }

  Arena arena_;
};

TEST_F(HandBuiltTree, OrOfComparison) {
  Expr* e = Binary("or", Binary(">", Metric("a"), arena_.New<NumberExpr>(1)), Metric("b"));
  EXPECT_EQ(Document(e), kOrOfComparison);
}

TEST_F(HandBuiltTree, ComparisonWithModifiers) {
  Expr* e = Binary("==", Metric("a"), Metric("b"), Modifier("on", {"job"}),
                   Modifier("group_left", {"x"}));
  EXPECT_EQ(Document(e), kComparisonWithModifiers);
}

TEST_F(HandBuiltTree, ModifierLists) {
  // An absent list is null, a present empty list is [], names are escaped
  // as JSON strings while the code writes them as identifiers.
  Expr* e = Binary("unless", Metric("a"), Metric("b"), Modifier("ignoring", {}, false),
                   Modifier("group_right", {}));
  EXPECT_EQ(Document(e),
            Node("unless", Leaf("a"), Leaf("b"), "a unless ignoring () group_right () b",
                 Mod("ignoring"), Mod("group_right", std::vector<std::string>{})));
  e = Binary("and", Metric("a"), Metric("b"), Modifier("on", {"x<y", "\"q\"", "é"}));
  EXPECT_EQ(Document(e),
            Node("and", Leaf("a"), Leaf("b"), R"(a and on (x\\\u003cy, \\\"q\\\", \\é) b)",
                 Mod("on", {{R"(x\u003cy)", R"(\"q\")", "é"}})));
}

TEST_F(HandBuiltTree, OtherNodesAreLeaves) {
  // Arithmetic is not split, however deep the comparison inside it.
  Expr* e = Binary("+", Binary(">", Metric("a"), Metric("b")), arena_.New<NumberExpr>(2));
  EXPECT_EQ(Document(e), Leaf(R"((a \u003e b) + 2)"));
  EXPECT_EQ(Document(arena_.New<NumberExpr>(1e6)), Leaf("1e+06"));
}

TEST(SplitDocument, WorkedExamplesFromQueryText) {
  EXPECT_EQ(Split("a > 1 or b"), kOrOfComparison);
  EXPECT_EQ(Split("a == on(job) group_left(x) b"), kComparisonWithModifiers);
  EXPECT_EQ(Split("A  ==  ON(job)  GROUP_LEFT(x)  B"),
            Node("==", Leaf("A"), Leaf("B"), "A == on (job) group_left (x) B", Mod("on", {{"job"}}),
                 Mod("group_left", {{"x"}})));
}

TEST(SplitDocument, Shapes) {
  const std::string gt = R"(\u003e)";
  struct Case {
    std::string_view query;
    std::string want;
  };
  const Case cases[] = {
      {"up", Leaf("up")},
      // A comparison splits one level only.
      {"a > 1 > 2", Node(gt, Leaf(R"(a \u003e 1)"), Leaf("2"), R"((a \u003e 1) \u003e 2)")},
      {"(a or b) > 1", Node(gt, Leaf("a or b"), Leaf("1"), R"((a or b) \u003e 1)")},
      {"a <= (b unless c)",
       Node(R"(\u003c=)", Leaf("a"), Leaf("b unless c"), R"(a \u003c= (b unless c))")},
      {"a + 1 > b * 2", Node(gt, Leaf("a + 1"), Leaf("b * 2"), R"((a + 1) \u003e (b * 2))")},
      // Logical operators split at every depth.
      {"a or b and c",
       Node("or", Leaf("a"), Node("and", Leaf("b"), Leaf("c"), "b and c"), "a or (b and c)")},
      {"a unless b or c", Node("or", Node("unless", Leaf("a"), Leaf("b"), "a unless b"), Leaf("c"),
                               "(a unless b) or c")},
      {"(a or b)", Node("or", Leaf("a"), Leaf("b"), "a or b")},
      {"a > on(x) b and ignoring(y) c != d",
       Node("and", Node(gt, Leaf("a"), Leaf("b"), R"(a \u003e on (x) b)", Mod("on", {{"x"}})),
            Node("!=", Leaf("c"), Leaf("d"), "c != d"),
            R"((a \u003e on (x) b) and ignoring (y) (c != d))", Mod("ignoring", {{"y"}}))},
      // Operators inside other nodes stay in the leaf's code.
      {"sum(a or b)", Leaf("sum(a or b)")},
      {"a + (b > 1)", Leaf(R"(a + (b \u003e 1))")},
      {"abs(a > 1) or b",
       Node("or", Leaf(R"(abs(a \u003e 1))"), Leaf("b"), R"(abs(a \u003e 1) or b)")},
      // Codes are canonical texts of the final tree.
      {"A OR B", Node("or", Leaf("A"), Leaf("B"), "A or B")},
      {"a > bool 1", Node(gt, Leaf("a"), Leaf("1"), R"(a \u003e bool 1)")},
      {"1 > 2 or a", Node("or", Leaf("NaN"), Leaf("a"), "NaN or a")},
      {R"("a" < "b" or c)", Node("or", Leaf("1"), Leaf("c"), "1 or c")},
      {"with (f(x) = x > 1) f(a) or b", kOrOfComparison},
      {R"(a{job="<x>"} > 1)", Node(gt, Leaf(R"(a{job=\"\u003cx\u003e\"})"), Leaf("1"),
                                   R"(a{job=\"\u003cx\u003e\"} \u003e 1)")},
      // "&" is escaped wherever a value comes from: a literal written as it
      // stands, and one whose escapes decode to plain text.
      {R"(a{job="x&y"} > 1)",
       Node(gt, Leaf(R"(a{job=\"x\u0026y\"})"), Leaf("1"), R"(a{job=\"x\u0026y\"} \u003e 1)")},
      {R"(a{job="x&\x79"} or "&")",
       Node("or", Leaf(R"(a{job=\"x\u0026y\"})"), Leaf(R"(\"\u0026\")"),
            R"(a{job=\"x\u0026y\"} or \"\u0026\")")},
      // Modifiers.
      {"a and on() b", Node("and", Leaf("a"), Leaf("b"), "a and on () b", Mod("on"))},
      {"a == on(job, job) b",
       Node("==", Leaf("a"), Leaf("b"), "a == on (job) b", Mod("on", {{"job"}}))},
      {"with (l = ()) a and on(l) b",
       Node("and", Leaf("a"), Leaf("b"), "a and on () b", Mod("on", std::vector<std::string>{}))},
      {"x < on(a) group_right b",
       Node(R"(\u003c)", Leaf("x"), Leaf("b"), R"(x \u003c on (a) group_right () b)",
            Mod("on", {{"a"}}), Mod("group_right"))},
      {R"(a and on(a\<) b)",
       Node("and", Leaf("a"), Leaf("b"), R"(a and on (a\\\u003c) b)", Mod("on", {{R"(a\u003c)"}}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(Split(c.query), c.want);
  }
}

TEST(SplitDocument, ParseErrorPassesThroughUnchanged) {
  for (std::string_view query : {"a b", "", "sum(a", "a or"}) {
    SCOPED_TRACE(query);
    Arena parseArena;
    Result<Expr*> parsed = Parse(query, parseArena);
    ASSERT_FALSE(parsed.ok());
    Arena arena;
    std::string doc = "stale";
    Status st = support::SplitDocument(query, arena, &doc);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.message(), parsed.status().message());
    EXPECT_EQ(doc, "");
  }
}

// The document of a finished syntax tree, written the plain recursive way:
// split at logical operators at every depth and at comparisons one level
// deep, with every code rendered from its own sub-tree.
void AppendJsonModifier(std::string& out, const ModifierExpr& m) {
  out += "{\"op\":";
  AppendJsonString(out, m.Op);
  out += ",\"args\":";
  if (!m.hasArgs) {
    out += "null}";
    return;
  }
  out += "[";
  for (size_t i = 0; i < m.Args.size; ++i) {
    if (i > 0) out += ",";
    AppendJsonString(out, m.Args[i]);
  }
  out += "]}";
}

void AppendExpected(std::string& out, const Expr* e, bool leaf) {
  const auto* be = As<BinaryOpExpr>(e);
  std::string_view op = be ? binaryOpRow(be->Op).name : "";
  bool logical = op == "and" || op == "or" || op == "unless";
  bool compare = op == "==" || op == "!=" || op == ">" || op == "<" || op == ">=" || op == "<=";
  if (leaf || !(logical || compare)) {
    out += R"({"is_binary_op":false,"left":null,"right":null,"op":"",)";
    out += R"("group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},)";
    out += R"("code":)";
    AppendJsonString(out, ToString(e));
    out += "}";
    return;
  }
  out += R"({"is_binary_op":true,"left":)";
  AppendExpected(out, be->Left(), compare);
  out += R"(,"right":)";
  AppendExpected(out, be->Right(), compare);
  out += R"(,"op":)";
  AppendJsonString(out, op);
  out += R"(,"group_modifier":)";
  AppendJsonModifier(out, be->GroupModifier());
  out += R"(,"join_modifier":)";
  AppendJsonModifier(out, be->JoinModifier());
  out += R"(,"code":)";
  AppendJsonString(out, ToString(e));
  out += "}";
}

// Splits query and checks the document against the recursive one. Returns
// false when the query does not parse.
bool CheckAgainstRecursiveDocument(std::string_view query) {
  Arena arena;
  std::string doc;
  if (!support::SplitDocument(query, arena, &doc).ok()) return false;
  Arena parseArena;
  Result<Expr*> e = Parse(query, parseArena);
  EXPECT_TRUE(e.ok());
  if (!e.ok()) return false;
  std::string want;
  AppendExpected(want, *e, false);
  EXPECT_EQ(doc, want) << query;
  return true;
}

TEST(SplitDocument, CodesAreRenderingsOfSubtrees) {
  const char* queries[] = {
      R"(sum(rate(x{job=~"a.*", env!="p"}[5m] offset 1h)) by (job) limit 5 > 0.5 or on(job) absent(x) unless ignoring(i) y)",
      R"(a{l="é\n\t\"\\"} > 1 and b{l='x', l="x"} < 2)",
      R"(ident\-with\ escapes > 1 or \x31abc or \é)",
      R"(x @ start() > 1 or x[1h:5m] offset -1d or x[5m:] @ (1 + 2) or x[:5m])",
      R"(abs(x) keep_metric_names >= 1 unless (sum(x) by (a))[5m:])",
      R"(with (f(a, b) = a + b, g = {job="x"}) f(g, 1) > 2 or g)",
      R"(1e6 > a or -Inf < b or NaN or 0x10 == bool c)",
      R"("a" + 'b' == "ab" or x or "c" + `d` > 1)",
      R"(a{l="\u2028\u00a0\x7f"} > 1 or b{l="\xff"} unless {__name__=~"c"})",
      R"(topk_avg(3, x) without () > 1 or quantiles("q", 0.1, 0.9, x) by (a\<b))",
      R"((a, b) > 1 or () or (a))",
      R"(a > 1 and (b < 2 or (c == 3 unless d != 4)) and e >= on(x, y) group_left(z) f)",
      R"(a * on(x) group_left b > 2 or a > ignoring(x) group_right(y, y, z) b)",
  };
  for (const char* q : queries) {
    SCOPED_TRACE(q);
    EXPECT_TRUE(CheckAgainstRecursiveDocument(q));
  }
}

// A split node of two leaves is laid out and written without the walk over
// the tree: the same document, copied out or written in its own block (as
// a large one is), and the same limit.
TEST(SplitDocument, PairOfLeavesAsTheWalkLaysItOut) {
  const std::string big = "x{l=\"" + std::string(70000, 'v') + "\"}";
  const std::string queries[] = {
      "a > 1",
      "sum(rate(x{job=~\"a.*\"}[5m])) by (job) > bool 0.5",
      "a + b > on(x) group_left(y) c * d",
      "(a, b) and ignoring(l) -c",
      "\"<&>\" == x{l=\"\\u2028\"}",
      big + " or " + big,
  };
  for (const std::string& q : queries) {
    SCOPED_TRACE(q.substr(0, 80));
    Arena arena;
    Result<Expr*> e = Parse(q, arena);
    ASSERT_TRUE(e.ok()) << e.status().message();
    Document pair, walked;
    walked.WalkAlways(true);
    ASSERT_TRUE(pair.LayOut(*e, arena).ok());
    ASSERT_TRUE(walked.LayOut(*e, arena).ok());
    ASSERT_EQ(pair.nodes().size(), 3u);
    std::string a(pair.size(), '\0'), b(walked.size(), '\0');
    pair.Write(a.data());
    walked.Write(b.data());
    EXPECT_EQ(a, b);
    char* taken = pair.Take();
    EXPECT_EQ(std::string_view(taken), b);
    std::free(taken);
    for (size_t limit : {b.size(), b.size() + 1}) {
      EXPECT_EQ(pair.LayOut(*e, arena, limit).ok(), walked.LayOut(*e, arena, limit).ok());
      EXPECT_EQ(pair.LayOut(*e, arena, limit).ok(), limit > b.size());
    }
  }
}

TEST(SplitDocument, CorpusCodesAreRenderingsOfSubtrees) {
  int parsed = 0;
  for (const char* name : {"real_rules.jsonl", "peer_parser_cases.jsonl"}) {
    std::ifstream in(corpus::CorpusPath(name));
    if (!in) GTEST_SKIP() << "corpus not found: " << name;
    std::string line;
    while (std::getline(in, line)) {
      std::optional<std::string> q = corpus::StringMember(line, "q");
      if (q && CheckAgainstRecursiveDocument(*q)) ++parsed;
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(parsed, 5000);  // the corpus was read
}

std::string Term(int i) {
  std::string s = "m";
  s += std::to_string(i);
  return s;
}

// {job="ccc...c"}
std::string JobFilter(char c, size_t n) {
  std::string s = "{job=\"";
  s.append(n, c);
  s += "\"}";
  return s;
}

std::string Chain(int terms, std::string_view op, std::string_view suffix = "") {
  std::string q;
  for (int i = 0; i < terms; ++i) {
    if (i > 0) q.append(" ").append(op).append(" ");
    q += Term(i);
    q += suffix;
  }
  return q;
}

// The canonical text of a left-leaning chain m0 op m1 op ... op m(N-1).
std::string ChainCode(int terms, std::string_view op) {
  std::string code(terms - 2, '(');
  code += "m0 ";
  code.append(op).append(" m1");
  for (int i = 2; i < terms; ++i) code.append(") ").append(op).append(" ").append(Term(i));
  return code;
}

TEST(SplitDeep, TenThousandTermOrChain) {
  // The full document would take half a gigabyte; it is laid out, not
  // spread: the split tree is checked, and the document's size against a
  // limit set at what its parts add up to.
  const int kTerms = 10000;
  const std::string query = Chain(kTerms, "or");
  Arena arena;
  Result<Expr*> e = Parse(query, arena);
  ASSERT_TRUE(e.ok()) << e.status().message();
  // Spine node k's code joins m0..mk inside k-1 parentheses.
  uint64_t size = 0, code = 0;
  const uint64_t leaf = Leaf("").size(), node = Node("or", "", "", "").size();
  for (int k = 0; k < kTerms; ++k) {
    code += Term(k).size() + (k == 0 ? 0 : k == 1 ? 4 : 6);  // "m0", " or m1", "(" ... ") or mk"
    size += leaf + Term(k).size() + (k == 0 ? 0 : node + code);
  }
  Document doc;
  ASSERT_TRUE(doc.LayOut(*e, arena, size + 1).ok());
  EXPECT_EQ(doc.size(), size);
  const std::vector<SplitNode>& nodes = doc.nodes();
  ASSERT_EQ(nodes.size(), 2u * kTerms - 1);
  // In pre-order: the spine from the root down, then m0, m1, ..., each
  // right operand after the left subtree it follows.
  for (int k = kTerms - 1; k >= 1; --k) {
    SCOPED_TRACE(k);
    size_t spine = static_cast<size_t>(kTerms - 1 - k);
    ASSERT_TRUE(nodes[spine].isSplit);
    size_t right = static_cast<size_t>(kTerms - 1 + k);
    ASSERT_EQ(nodes[spine + 1].end, right);
    ASSERT_EQ(nodes[spine].end, right + 1);
    ASSERT_FALSE(nodes[right].isSplit);
    ASSERT_EQ(ToString(nodes[right].expr), Term(k));
  }
  ASSERT_FALSE(nodes[kTerms - 1].isSplit);
  EXPECT_EQ(ToString(nodes[kTerms - 1].expr), "m0");
  Status st = doc.LayOut(*e, arena, size);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "the split tree is too large: its JSON document would exceed " +
                              std::to_string(size) + " bytes");
}

TEST(SplitDeep, TwoThousandTermOrChainDocument) {
  const std::string query = Chain(2000, "or", "{a=\"<\"}");
  EXPECT_TRUE(CheckAgainstRecursiveDocument(query));
}

TEST(SplitDeep, TenThousandTermSumIsOneLeaf) {
  const std::string sum = ChainCode(10000, "+");
  EXPECT_EQ(Split(Chain(10000, "+")), Leaf(sum));
  // Under a comparison the sum is one side's leaf.
  std::string code = "(";
  code += sum;
  code += R"() \u003e 1)";
  std::string query = Chain(10000, "+");
  query += " > 1";
  EXPECT_EQ(Split(query), Node(R"(\u003e)", Leaf(sum), Leaf("1"), code));
}

TEST(SplitDeep, DocumentTooLargeIsRefused) {
  struct Case {
    const char* name;
    int terms;
    std::string suffix;
  };
  // Each node's code holds all the terms below it, so an N-term chain's
  // document grows with N^2: ~3000^2/2 terms of ~260 bytes is over 2^30.
  // In the second case the codes alone stay below 2^30 bytes and only the
  // escaping of '<' (six bytes each) takes the document over.
  const Case cases[] = {
      {"plain", 3000, JobFilter('x', 240)},
      {"escapes", 2000, JobFilter('<', 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Arena arena;
    std::string doc = "stale";
    Status st = support::SplitDocument(Chain(c.terms, "or", c.suffix), arena, &doc);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.message().substr(0, 27), "the split tree is too large") << st.message();
    EXPECT_EQ(doc, "");
  }
}

// The exact size is worked out (without writing) only when a cheap bound
// says the document might reach the limit; with the limit lowered, every
// document goes that way, and must come out the same or be refused at
// exactly its size.
TEST(SplitDeep, ExactSizeAtTheLimit) {
  const char* queries[] = {
      "up",
      "a > 1 or b",
      R"(x{a="<&>"} > bool 1 unless on(i\-j, k) y == z)",
      "a or b or c or d and e unless f",
      "sum(x) by (a) > on() group_left(b) c or d",
      "x{a=\"\\xff\"} or y",
  };
  for (const char* q : queries) {
    SCOPED_TRACE(q);
    Arena arena;
    Result<Expr*> e = Parse(q, arena);
    ASSERT_TRUE(e.ok()) << e.status().message();
    std::string want;
    ASSERT_TRUE(support::WriteDocument(*e, arena, &want).ok());
    std::string doc;
    ASSERT_TRUE(support::WriteDocument(*e, arena, &doc, want.size() + 1).ok());
    EXPECT_EQ(doc, want);
    Status st = support::WriteDocument(*e, arena, &doc, want.size());
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.message(), "the split tree is too large: its JSON document would exceed " +
                                std::to_string(want.size()) + " bytes");
  }
}

}  // namespace
}  // namespace promsplit::promql

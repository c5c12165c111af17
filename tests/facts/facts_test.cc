// The facts of split trees: kinds, spans, metrics and bool per node, in the
// document's pre-order, through both parse paths and the rewrites.
#include "facts/facts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "export/split_query.h"
#include "facts/facts_query.h"
#include "support/corpus_reader.h"

namespace promsplit::facts {
namespace {

// One node: its kind, the query text its span covers, its metrics joined
// by commas, and whether it is a bool comparison ("!" after the kind).
std::string Describe(std::string_view q, const NodeFacts& f, const std::string& metrics) {
  std::string s(KindName(f.kind));
  if (f.isBool) s += "!";
  s += " [";
  s += q.substr(f.span.begin, f.span.end - f.span.begin);
  s += "] ";
  s += metrics;
  return s;
}

// The metrics of each node, read back from the facts' JSON (which the
// outcome keeps), joined by commas.
std::vector<std::string> MetricsOf(const std::string& json) {
  std::vector<std::string> out;
  for (size_t at = json.find("\"metrics\":["); at != std::string::npos;
       at = json.find("\"metrics\":[", at + 1)) {
    size_t begin = at + 11, end = json.find(']', begin);
    std::string list = json.substr(begin, end - begin), names;
    for (char c : list) {
      if (c != '"') names += c;
    }
    out.push_back(names);
  }
  return out;
}

std::vector<std::string> FactsOf(std::string_view q) {
  FactsOutcome out;
  SplitWithFacts(q, &out);
  EXPECT_TRUE(out.ok) << q << ": " << out.message;
  EXPECT_EQ(out.unplaced, 0u) << q;
  std::vector<std::string> metrics = MetricsOf(out.facts);
  EXPECT_EQ(metrics.size(), out.nodes.size()) << out.facts;
  std::vector<std::string> nodes;
  for (size_t i = 0; i < out.nodes.size() && i < metrics.size(); ++i) {
    nodes.push_back(Describe(q, out.nodes[i], metrics[i]));
  }
  return nodes;
}

struct Case {
  std::string_view query;
  std::vector<std::string> nodes;  // pre-order, as Describe writes them
};

TEST(Facts, KindsSpansMetricsAndBoolPerNode) {
  const Case cases[] = {
      {R"(sum(rate(x[5m])) by (job) > bool 1 and on(job) up{job="a"})",
       {R"(logical [sum(rate(x[5m])) by (job) > bool 1 and on(job) up{job="a"}] up,x)",
        "comparison! [sum(rate(x[5m])) by (job) > bool 1] x",
        "aggregation [sum(rate(x[5m])) by (job)] x", "number [1] ",
        R"(selector [up{job="a"}] up)"}},
      // Parentheses are not part of a span; a parenthesised list's are.
      {"(a or b) and ((c))",
       {"logical [(a or b) and ((c))] a,b,c", "logical [a or b] a,b", "selector [a] a",
        "selector [b] b", "selector [c] c"}},
      {"(a, b) > ()", {"comparison [(a, b) > ()] a,b", "list [(a, b)] a,b", "list [()] "}},
      // Unary minus: an operation, or folded into the number.
      {"-a > -1", {"comparison [-a > -1] a", "operation [-a] a", "number [-1] "}},
      {"(1 + 2) * 3 < x",
       {"comparison [(1 + 2) * 3 < x] x", "number [(1 + 2) * 3] ", "selector [x] x"}},
      // offset and @ keep the kind of what they apply to; a step makes a subquery.
      {"x offset 5m > y @ 100 or sum(z) offset -1h == rate(w[5m:1m]) or q[1h:]",
       {"logical [x offset 5m > y @ 100 or sum(z) offset -1h == rate(w[5m:1m]) or q[1h:]] "
        "q,w,x,y,z",
        "logical [x offset 5m > y @ 100 or sum(z) offset -1h == rate(w[5m:1m])] w,x,y,z",
        "comparison [x offset 5m > y @ 100] x,y", "selector [x offset 5m] x",
        "selector [y @ 100] y", "comparison [sum(z) offset -1h == rate(w[5m:1m])] w,z",
        "aggregation [sum(z) offset -1h] z", "function [rate(w[5m:1m])] w", "subquery [q[1h:]] q"}},
      {"(a + b)[5m] > 5m",
       {"comparison [(a + b)[5m] > 5m] a,b", "subquery [(a + b)[5m]] a,b", "duration [5m] "}},
      // Strings joined with "+" are one string spanning the whole join.
      {R"("a" + 'b' + `c` != x)",
       {R"(comparison ["a" + 'b' + `c` != x] x)", R"(string ["a" + 'b' + `c`] )",
        "selector [x] x"}},
      // Metric names after expansion: from __name__ filters too, sorted,
      // each once; not from regexps or label names.
      {R"({__name__="b", job="x"} / on(a) a + a or {__name__=~"c.*"})",
       {R"(logical [{__name__="b", job="x"} / on(a) a + a or {__name__=~"c.*"}] a,b)",
        R"(operation [{__name__="b", job="x"} / on(a) a + a] a,b)",
        R"(selector [{__name__=~"c.*"}] )"}},
      // A comparison below the split level keeps its bool.
      {"(a > bool 1) == 1",
       {"comparison [(a > bool 1) == 1] a", "operation! [a > bool 1] a", "number [1] "}},
      // Everything a template makes spans its use in the body.
      {"with (f(m) = rate(m[5m])) f(x) > 1",
       {"comparison [f(x) > 1] x", "function [f(x)] x", "number [1] "}},
      {"with (f(m) = m > 1 or m < 0) f(up) and z",
       {"logical [f(up) and z] up,z", "logical [f(up)] up", "comparison [f(up)] up",
        "selector [f(up)] up", "number [f(up)] ", "comparison [f(up)] up", "selector [f(up)] up",
        "number [f(up)] ", "selector [z] z"}},
      // Nested templates: the outer use is the place.
      {"with (g(n) = n > 1, f(m) = g(rate(m[5m]))) f(x) or f(y)",
       {"logical [f(x) or f(y)] x,y", "comparison [f(x)] x", "function [f(x)] x", "number [f(x)] ",
        "comparison [f(y)] y", "function [f(y)] y", "number [f(y)] "}},
      // A template without arguments, used by its name; a selector's name
      // that is a template takes its filters.
      {R"(with (t = 5, s = up{job="a"}) t < s{x="y"})",
       {R"(comparison [t < s{x="y"}] up)", "number [t] ", R"(selector [s{x="y"}] up)"}},
      // Built-in templates, and folding inside an expansion.
      {"ru(free, max) > 90 or median_over_time(m[1h]) > 2 * 3",
       {"logical [ru(free, max) > 90 or median_over_time(m[1h]) > 2 * 3] free,m,max",
        "comparison [ru(free, max) > 90] free,max", "operation [ru(free, max)] free,max",
        "number [90] ", "comparison [median_over_time(m[1h]) > 2 * 3] m",
        "function [median_over_time(m[1h])] m", "number [2 * 3] "}},
      {R"(with (x = "a") x + "b" == y)",
       {R"(comparison [x + "b" == y] y)", R"(string [x + "b"] )", "selector [y] y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(FactsOf(c.query), c.nodes);
  }
}

// The metric lists as the facts' JSON writes them: names that JSON must
// escape, or that the parse did not know to be plain identifiers (a
// __name__ filter, an escaped identifier, a template's), in a leaf and in
// the split nodes that merge them, and names of sixteen bytes and more.
TEST(Facts, NamesAreWrittenAsJsonStrings) {
  const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
      {R"({__name__="a<b"})", {R"(["a\u003cb"])"}},
      {R"({__name__="a\"b"} or x)", {R"(["a\"b","x"])", R"(["a\"b"])", R"(["x"])"}},
      {R"(x > {__name__="\u00e9&"} and a\-b)",
       {R"(["a-b","x","é\u0026"])", R"(["x","é\u0026"])", R"(["x"])", R"(["é\u0026"])",
        R"(["a-b"])"}},
      {R"(with (t = metric_of_sixteen_b) t or metric:of.seventeen)",
       {R"(["metric:of.seventeen","metric_of_sixteen_b"])", R"(["metric_of_sixteen_b"])",
        R"(["metric:of.seventeen"])"}},
      {R"({__name__="twenty_bytes_name<<<<"} / {__name__="ok"})",
       {R"(["ok","twenty_bytes_name\u003c\u003c\u003c\u003c"])"}},
  };
  for (const auto& [query, lists] : cases) {
    SCOPED_TRACE(query);
    FactsOutcome out;
    SplitWithFacts(query, &out);
    ASSERT_TRUE(out.ok) << out.message;
    std::vector<std::string_view> got;
    std::string_view json = out.facts;
    for (size_t at = json.find("\"metrics\":"); at != std::string_view::npos;
         at = json.find("\"metrics\":", at + 1)) {
      size_t begin = at + 10, end = json.find("],\"bool\"", begin);
      got.push_back(json.substr(begin, end + 1 - begin));
    }
    EXPECT_EQ(got, lists) << json;
  }
}

// The same document and message as the plain call, from the one parse.
TEST(Facts, DocumentAndMessageAreThePlainCallsOnTheRealCorpus) {
  std::ifstream in(corpus::CorpusPath("real_rules.jsonl"));
  if (!in) GTEST_SKIP() << "corpus not found";
  SplitOutcome plain;
  FactsOutcome facts;
  size_t n = 0;
  for (std::string line; std::getline(in, line);) {
    std::optional<std::string> q = corpus::StringMember(line, "q");
    ASSERT_TRUE(q.has_value());
    SplitQuery(*q, &plain);
    SplitWithFacts(*q, &facts);
    ASSERT_EQ(facts.ok, plain.ok) << *q;
    ASSERT_EQ(facts.document, plain.document) << *q;
    ASSERT_EQ(facts.message, plain.message) << *q;
    ASSERT_EQ(facts.stop, plain.offset) << *q;
    ASSERT_EQ(facts.unplaced, 0u) << *q;
    for (const NodeFacts& f : facts.nodes) {
      ASSERT_LE(f.span.begin, f.span.end) << *q;
      ASSERT_LE(f.span.end, q->size()) << *q;
    }
    ++n;
  }
  EXPECT_EQ(n, 9787u);
}

}  // namespace
}  // namespace promsplit::facts

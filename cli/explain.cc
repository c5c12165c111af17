/*
 * Runs the explain command: it parses the arguments, takes the query from the command line, a file
 * or a rule, splits it, reads the library's document back into nodes and evaluates each node's
 * code on a server. Requests are deduplicated by code and sent in two rounds, the root's alone
 * first, so that an unreachable server ends the run with status 2 before anything else is sent.
 * Answers are matched back to nodes, analyzed, reduced to a verdict, and written either as the
 * annotated JSON document or as a tree. A failed split, a failed write or any refused node gives
 * status 1.
 */
#include "explain.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "document.h"
#include "explain_json.h"
#include "explain_options.h"
#include "explain_tree.h"
#include "http_client.h"
#include "node_result.h"
#include "output.h"
#include "query_api.h"
#include "read_file.h"
#include "report.h"
#include "rule_lookup.h"
#include "verdict.h"
#include "visible.h"

namespace promsplit::cli {
namespace {

// Whether the terminal's character set is UTF-8, as the locale variables
// say (the first one set); the C locale is not.
bool LocaleIsUtf8() {
  // Only the first non-empty variable decides, following the usual precedence of LC_ALL over
  // LC_CTYPE over LANG; for example LANG=en_US.UTF-8 lowercases to en_us.utf-8 and matches.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string v(value);
    for (char& c : v) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
  }
  return false;
}

// The query of the command line, or the exit status when there is none.
int ReadQuery(const ExplainOptions& opts, std::string* query, FoundRule* rule) {
  std::string problem;
  // A zero return means *query is set; with a rule source, *rule also keeps the rule found, so a
  // failed split can be reported against that rule.
  switch (opts.source) {
    case ExplainOptions::Source::kFile:
      if (!ReadFile(opts.path, query, &problem)) {
        return ReportUnreadable(DisplayName(opts.path), problem);
      }
      return 0;
    case ExplainOptions::Source::kRule:
      if (!FindRule(opts.path, rule, &problem)) {
        std::fputs(problem.c_str(), stderr);
        return 2;
      }
      *query = rule->rule.expr.value;
      return 0;
    // The remaining case, the query given as an argument.
    default:
      *query = opts.query;
      return 0;
  }
}

}  // namespace

int RunExplain(int argc, char** argv) {
  ExplainOptions opts;
  // A value means the arguments were fully handled, as by help, version or a usage error, and it
  // is the exit status.
  if (std::optional<int> done = ParseExplainArgs(argc, argv, &opts)) return *done;
  std::string query;
  FoundRule rule;
  if (int status = ReadQuery(opts, &query, &rule)) return status;

  Outcome o;
  Split(query, &o);
  if (!o.ok) {
    std::string diagnostic;
    if (opts.source == ExplainOptions::Source::kRule) {
      diagnostic = RuleDiagnostic(rule, o);
    } else {
      std::string name =
          opts.source == ExplainOptions::Source::kFile ? DisplayName(opts.path) : "<query>";
      // A query typed on the command line is named "<query>" in the diagnostic.
      AppendDiagnostic(diagnostic, o, query, Origin{name});
    }
    std::fputs(diagnostic.c_str(), stderr);
    return 1;
  }
  std::vector<Node> nodes;
  if (!ReadDocument(o.document, &nodes)) {
    std::fputs("promsplit: the document could not be read back\n", stderr);
    return 1;
  }

  // One request for each distinct code among the nodes sent; the root's
  // goes first, and alone, so that a server that cannot be reached is told
  // once rather than on every node.
  size_t sent = std::min(nodes.size(), kMaxExplainedNodes);
  std::vector<std::string> codes(sent);
  std::map<std::string_view, size_t> requestOf;
  std::vector<size_t> nodeRequest(sent);
  std::vector<HttpRequest> requests;
  // Each code is unescaped from its slice of the document, split nodes included, whose Node::code
  // is left empty by ReadDocument.
  for (size_t i = 0; i < sent; ++i) {
    AppendUnescaped(std::string_view(o.document).substr(nodes[i].codeAt, nodes[i].codeSize),
                    codes[i]);
  }
  for (size_t i = 0; i < sent; ++i) {
    // The keys are views into codes, which was sized once above and is not resized, so they stay
    // valid; for example nodes with codes a, b, a give two requests and nodeRequest {0, 1, 0}.
    auto [it, added] = requestOf.emplace(codes[i], requests.size());
    if (added) requests.push_back(QueryRequest(opts.server, codes[i], opts.when));
    nodeRequest[i] = it->second;
  }
  HttpClient client(opts.headers, opts.timeoutMs);
  std::vector<HttpReply> replies, rest;
  // ReadDocument always yields a root, so sent is at least 1 and requests[0] is the root's.
  client.PostAll({requests[0]}, &replies);
  if (replies[0].failure == HttpReply::Failure::kUnreachable) {
    std::string line = "promsplit: cannot reach ";
    AppendVisible(line, opts.server);
    line += ": ";
    AppendVisible(line, replies[0].problem);
    line += '\n';
    std::fputs(line.c_str(), stderr);
    return 2;
  }
  // The remaining requests, possibly none, go in one call, and their replies are appended after
  // the root's so replies[k] is indexed like requests[k].
  client.PostAll(std::vector<HttpRequest>(requests.begin() + 1, requests.end()), &rest);
  replies.insert(replies.end(), std::make_move_iterator(rest.begin()),
                 std::make_move_iterator(rest.end()));

  std::vector<QueryAnswer> answers(requests.size());
  bool refused = false;
  for (size_t k = 0; k < requests.size(); ++k) {
    ReadAnswer(replies[k], opts.when, &answers[k]);
    // Replacing the reply frees its body once the answer has been read from it.
    replies[k] = HttpReply{};  // its body is read
    // A node the server refused makes the exit status 1, while the explanation is still written.
    refused = refused || !answers[k].error.empty();
  }
  std::vector<const QueryAnswer*> answerOf(sent);
  // Pointers into answers, which is not resized after this.
  for (size_t i = 0; i < sent; ++i) answerOf[i] = &answers[nodeRequest[i]];
  std::vector<NodeResult> results;
  AnalyzeNodes(nodes, o.nodes, answerOf, opts.when, &results);
  Verdict verdict = Decide(nodes, codes, results, opts.when);

  Output out;
  if (opts.json) {
    // Nodes past the limit were never sent; the note goes to standard error so the JSON on
    // standard output is left as it is.
    if (sent < nodes.size()) {
      std::fprintf(stderr,
                   "promsplit: note: only the first %zu of the %zu nodes were sent; the others "
                   "have \"result\": null\n",
                   sent, nodes.size());
    }
    WriteExplainedDocument(o.document, nodes, results, verdict, out);
  } else {
    TreeHeading heading{&verdict, &opts.when, opts.server, sent};
    WriteExplainedTree(nodes, results, heading, LocaleIsUtf8(), out);
  }
  if (!out.Flush()) {
    ReportWriteError(out);
    return 1;
  }
  // A clean run returns 0 even when the verdict is that the query does not fire.
  return refused ? 1 : 0;
}

}  // namespace promsplit::cli

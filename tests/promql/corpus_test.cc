// Real-world expressions: alerting and recording rules and dashboard
// queries written by other people. The file lives outside the project, so
// the test skips when it is not there.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/arena.h"
#include "promql/promql.h"
#include "query/parse.h"
#include "support/corpus_reader.h"
#include "support/split_support.h"

namespace promsplit {
namespace {

using corpus::CorpusPath;

TEST(Corpus, RealRulesParseAndTheirCanonicalTextIsStable) {
  std::ifstream in(CorpusPath("real_rules.jsonl"));
  if (!in) GTEST_SKIP() << "corpus not found at " << CorpusPath("real_rules.jsonl");
  std::string line, q, code, again;
  size_t total = 0;
  std::vector<std::string> failed;
  while (std::getline(in, line)) {
    std::optional<std::string> member = corpus::StringMember(line, "q");
    ASSERT_TRUE(member.has_value()) << line;
    q = *member;
    ++total;
    Arena arena;
    Result<Expr*> e = Parse(q, arena);
    bool unrendered = line.find("\"unrendered_template\": true") != std::string::npos ||
                      line.find("\"unrendered_template\":true") != std::string::npos;
    if (!e.ok()) {
      if (!unrendered) failed.push_back(q + " -> " + std::string(e.status().message()));
      continue;
    }
    EXPECT_FALSE(unrendered) << q;
    // Splitting the canonical text again gives the same canonical text.
    code = ToString(*e);
    Arena arena2;
    Result<Expr*> e2 = Parse(code, arena2);
    ASSERT_TRUE(e2.ok()) << q << "\n" << code << "\n" << e2.status().message();
    again = ToString(*e2);
    EXPECT_EQ(again, code) << q;
    std::string doc;
    ASSERT_TRUE(support::WriteDocument(*e, arena, &doc).ok());
  }
  EXPECT_EQ(total, 9787u);
  EXPECT_TRUE(failed.empty()) << failed.size() << " failed, first: " << failed.front();
}

}  // namespace
}  // namespace promsplit

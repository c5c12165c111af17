// Real-world expressions: alerting and recording rules and dashboard
// queries written by other people. The file lives outside the project, so
// the test skips when it is not there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "promql/promql.h"
#include "query/arena.h"
#include "query/parse.h"
#include "query/utf8.h"

namespace promsplit {
namespace {

std::string CorpusPath(const char* file) {
  const char* dir = std::getenv("PROMSPLIT_CORPUS_DIR");
  return std::string(dir ? dir : PROMSPLIT_CORPUS_DIR) + "/" + file;
}

// The value of a string member of a one-line JSON object, decoded.
bool StringMember(const std::string& line, const std::string& key, std::string* out) {
  std::string pat = "\"" + key + "\":";
  size_t i = line.find(pat);
  if (i == std::string::npos) return false;
  i += pat.size();
  while (i < line.size() && line[i] == ' ') ++i;
  if (i >= line.size() || line[i] != '"') return false;
  out->clear();
  for (++i; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      out->push_back(line[i]);
      continue;
    }
    char c = line[++i];
    switch (c) {
      case 'n':
        out->push_back('\n');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case 'b':
        out->push_back('\b');
        break;
      case 'f':
        out->push_back('\f');
        break;
      case 'u': {
        char32_t r = static_cast<char32_t>(std::stoul(line.substr(i + 1, 4), nullptr, 16));
        i += 4;
        if (r >= 0xD800 && r < 0xDC00 && line.compare(i + 1, 2, "\\u") == 0) {
          char32_t lo = static_cast<char32_t>(std::stoul(line.substr(i + 3, 4), nullptr, 16));
          r = 0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00);
          i += 6;
        }
        AppendRune(*out, r);
        break;
      }
      default:
        out->push_back(c);
    }
  }
  return true;
}

TEST(Corpus, RealRulesParseAndTheirCanonicalTextIsStable) {
  std::ifstream in(CorpusPath("real_rules.jsonl"));
  if (!in) GTEST_SKIP() << "corpus not found at " << CorpusPath("real_rules.jsonl");
  std::string line, q, code, again;
  size_t total = 0;
  std::vector<std::string> failed;
  while (std::getline(in, line)) {
    ASSERT_TRUE(StringMember(line, "q", &q)) << line;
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
    ASSERT_TRUE(promql::WriteSplitDocument(*e, arena, &doc).ok());
  }
  EXPECT_EQ(total, 9787u);
  EXPECT_TRUE(failed.empty()) << failed.size() << " failed, first: " << failed.front();
}

}  // namespace
}  // namespace promsplit

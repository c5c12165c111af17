// Selectors that are only a metric name are shared in long chains, and
// only there; a parse that tells where its nodes come from shares none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/parse.h"
#include "query/tree/ast.h"
#include "query/tree/origins.h"
#include "query/tree/shared_selectors.h"

namespace promsplit {
namespace {

// The right operands of a left-leaning chain, first to last.
std::vector<const Expr*> RightOperands(const Expr* e) {
  std::vector<const Expr*> out;
  while (const auto* be = As<BinaryOpExpr>(e)) {
    out.push_back(be->Right());
    e = be->Left();
  }
  return {out.rbegin(), out.rend()};
}

std::string Chain(const std::vector<std::string>& names, size_t n) {
  std::string q = names[0];
  for (size_t i = 1; i < n; ++i) q += "+" + names[i % names.size()];
  return q;
}

// The same chain parsed as the facts parse it, with places, shares nothing.
std::string Unshared(const std::string& q) {
  Arena arena;
  Origins origins;
  origins.Reset(q);
  Result<Expr*> e = ParseWithOrigins(q, arena, SharedParseEnv(), nullptr, &origins);
  return e.ok() ? ToString(*e) : std::string(e.status().message());
}

TEST(SharedSelectors, OnlyPastTheThreshold) {
  constexpr size_t n = 3 * SharedSelectors::kShareAfter;
  // Names that differ in their last byte, one written escaped (the same
  // name as the one before, not plain), and a selector with braces, which
  // is never shared.
  const std::vector<std::string> names = {"a", "b", "ab", "a\\b", "c{x=\"1\"}"};
  const std::vector<std::string> texts = {"a", "b", "ab", "ab", "c{x=\"1\"}"};
  const size_t period = names.size();
  std::string q = Chain(names, n);
  Arena arena;
  Result<Expr*> e = Parse(q, arena);
  ASSERT_TRUE(e.ok()) << e.status().message();
  std::vector<const Expr*> ops = RightOperands(*e);
  ASSERT_EQ(ops.size(), n - 1);
  for (size_t i = 0; i < SharedSelectors::kShareAfter / 2; ++i) {
    ASSERT_NE(ops[i], ops[i + period]) << i;
  }
  for (size_t i = 2 * SharedSelectors::kShareAfter; i + period < ops.size(); ++i) {
    SCOPED_TRACE(i);
    bool braces = (i + 1) % period == period - 1;
    EXPECT_EQ(ops[i] == ops[i + period], !braces);
    // A shared node is never another name's.
    EXPECT_EQ(ToString(ops[i]), texts[(i + 1) % period]);
  }
  EXPECT_EQ(ToString(*e), Unshared(q));
}

TEST(SharedSelectors, NoneWhereNodesHavePlaces) {
  std::string q = Chain({"a"}, 2 * SharedSelectors::kShareAfter);
  Arena arena;
  Origins origins;
  origins.Reset(q);
  Result<Expr*> e = ParseWithOrigins(q, arena, SharedParseEnv(), nullptr, &origins);
  ASSERT_TRUE(e.ok()) << e.status().message();
  std::vector<const Expr*> ops = RightOperands(*e);
  for (size_t i = 1; i < ops.size(); ++i) ASSERT_NE(ops[i - 1], ops[i]) << i;
}

}  // namespace
}  // namespace promsplit

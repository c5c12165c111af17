#include "query/grammar/builtin_templates.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "base/format.h"
#include "base/static_mutex.h"
#include "query/grammar/parser.h"

namespace promsplit {
namespace {

constexpr std::array<std::string_view, 5> kTexts = {
    "ru(freev, maxv) = clamp_min(maxv - clamp_min(freev, 0), 0) / clamp_min(maxv, 0) * 100",
    "ttf(freev) = smooth_exponential(\n"
    "\t\t\t\tclamp_max(clamp_max(-freev, 0) / clamp_max(deriv_fast(freev), 0), 365*24*3600),\n"
    "\t\t\t\tclamp_max(step()/300, 1)\n"
    "\t\t\t)",
    "median_over_time(m) = quantile_over_time(0.5, m)",
    "range_median(q) = range_quantile(0.5, q)",
    "alias(q, name) = label_set(q, \"__name__\", name)",
};

constexpr std::array<std::string_view, 5> kNames = {
    "ru", "ttf", "median_over_time", "range_median", "alias",
};

constexpr bool NamesInOrder() {
  for (size_t i = 0; i < kTexts.size(); ++i) {
    if (!kTexts[i].starts_with(kNames[i]) || kTexts[i][kNames[i].size()] != '(') return false;
  }
  return true;
}
static_assert(NamesInOrder(), "kNames[i] is the name of the template kTexts[i] defines");

// Fails only when the calling thread's stack is too small for even these
// few levels (the stack guard's message); any other failure is a broken
// built-in text and stops the process.
Result<withArgExpr*> mustParseWithArgExpr(std::string_view s, StackGuard stack, Arena& arena) {
  parser p(arena, stack);
  p.lex.Init(s);
  if (Status st = p.lex.Next(); !st.ok()) {
    Fatal(Sprintf("cannot find the first token in %q: %s", {s, st.message()}));
  }
  Result<withArgExpr*> wa = p.parseWithArgExpr();
  if (!wa.ok() && wa.status().message().ends_with(kStackExhaustedMessage)) return wa.status();
  if (!wa.ok()) {
    Fatal(Sprintf("cannot parse %q: %s; unparsed data: %q",
                  {s, wa.status().message(), p.lex.Context()}));
  }
  return *wa;
}

// A once-guard that a failed attempt leaves unset: the first call may come
// from a thread whose stack is too small to parse the templates, and that
// must fail that call only, not stop the process or every later call.
struct Shared {
  StaticMutex mu;
  std::atomic<bool> ready{false};
  Span<withArgExpr*> templates;
  Arena* arena = nullptr;  // the templates live in it
};
Shared shared;

}  // namespace

bool isBuiltinTemplateName(std::string_view name) {
  for (std::string_view n : kNames) {
    if (n == name) return true;
  }
  return false;
}

Result<Span<withArgExpr*>> parseDefaultWithArgExprs(StackGuard stack, Arena& arena) {
  const auto& texts = kTexts;
  withArgExpr** was = arena.NewArray<withArgExpr*>(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    PS_ASSIGN_OR_RETURN(was[i], mustParseWithArgExpr(texts[i], stack, arena));
  }
  Span<withArgExpr*> result{was, texts.size()};
  if (Status st = checkDuplicateWithArgNames(result, arena); !st.ok()) Fatal(st.message());
  return result;
}

Result<Span<withArgExpr*>> getDefaultWithArgExprs(StackGuard stack, Arena& arena) {
  if (shared.ready.load(std::memory_order_acquire)) return shared.templates;
  std::lock_guard<StaticMutex> lock(shared.mu);
  if (!shared.ready.load(std::memory_order_relaxed)) {
    auto* templates = new Arena(4096);
    Result<Span<withArgExpr*>> parsed = parseDefaultWithArgExprs(stack, *templates);
    if (!parsed.ok()) {
      delete templates;  // a thread that keeps failing must not keep growing it
      return Errorf(arena, kStackExhaustedMessage, {});
    }
    shared.arena = templates;
    shared.templates = *parsed;
    shared.ready.store(true, std::memory_order_release);
  }
  return shared.templates;
}

void lockDefaultWithArgExprsForFork() {
  shared.mu.lock();
}

void unlockDefaultWithArgExprsAfterFork() {
  shared.mu.unlock();
}

void releaseDefaultWithArgExprs() {
  std::lock_guard<StaticMutex> lock(shared.mu);
  shared.ready.store(false, std::memory_order_relaxed);
  shared.templates = {};
  delete shared.arena;
  shared.arena = nullptr;
}

}  // namespace promsplit

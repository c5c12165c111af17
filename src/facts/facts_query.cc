#include "facts/facts_query.h"

#include <new>

#include "export/call_context.h"
#include "export/library.h"
#include "facts/hints.h"
#include "promql/promql.h"

namespace promsplit::facts {
namespace {

void Fail(std::string_view query, std::string_view message, size_t stop, SourceSpan* place,
          FactsOutcome* out) {
  out->ok = false;
  out->document.clear();
  out->code.clear();
  out->facts.clear();
  out->nodes.clear();
  out->unplaced = 0;
  SetVisibleMessage(message, &out->message);
  out->stop = stop;
  out->begin = out->end = stop;
  if (stop == kNoOffset && place != nullptr) {
    out->begin = place->begin;
    out->end = place->end;
  }
  HintInput in{query, out->message, out->begin, out->end};
  out->hint = FindHint(in);
}

}  // namespace

void SplitWithFacts(std::string_view query, FactsOutcome* out) {
  EnsureStarted();
  try {
    CallScope scope;
    CallContext& ctx = scope.context();
    Origins& origins = ctx.origins;
    origins.Reset(query);
    ParseEnv env = scope.env();
    env.origins = &origins;
    size_t stop = kNoOffset;
    Status st = promql::SplitBinaryOp(query, ctx.arena, env, &ctx.document, &stop);
    if (!st.ok()) {
      SourceSpan place;
      bool placed = stop == kNoOffset && origins.FindErrorPlace(&place);
      Fail(query, st.message(), stop, placed ? &place : nullptr, out);
      origins.Trim();
      return;
    }
    out->ok = true;
    out->document.resize(ctx.document.size());
    ctx.document.Write(out->document.data());
    out->code.clear();
    ctx.document.AppendCode(&out->code);
    Facts facts;
    ComputeFacts(ctx.document.nodes(), origins, &facts);
    out->facts.clear();
    AppendFactsJson(facts, &out->facts);
    out->nodes.swap(facts.nodes);
    out->unplaced = facts.unplaced;
    out->message.clear();
    out->hint.clear();
    out->stop = out->begin = out->end = kNoOffset;
    origins.Trim();
  } catch (const std::bad_alloc&) {
    Fail(query, "out of memory", kNoOffset, nullptr, out);
  } catch (...) {
    Fail(query, "internal error", kNoOffset, nullptr, out);
  }
}

}  // namespace promsplit::facts

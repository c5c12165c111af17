/*
 * Runs one split with facts and reports the outcome to a FactsSink. The query is parsed with
 * origins and laid out as a document; on success the facts and their JSON follow, otherwise the
 * error gets a place and a hint. Per-call state (arena, origins, facts, texts) lives in the
 * thread's CallContext under a CallScope and is trimmed after each call, so one large query does
 * not keep its memory. A second overload stores the outcome as values through an OutcomeSink.
 */
#include "facts/facts_query.h"

#include <new>

#include "export/call_context.h"
#include "export/library.h"
#include "facts/hints.h"

namespace promsplit::facts {
namespace {

// A stop offset becomes both begin and end; only when there is none does place give the range. The
// caller owns visible and hint, so the views in FactsError stay valid while sink.Failed runs.
void Fail(std::string_view query, std::string_view message, size_t stop, const SourceSpan* place,
          std::string& visible, std::string& hint, FactsSink& sink) {
  FactsError error;
  SetVisibleMessage(message, &visible);
  error.message = visible;
  error.stop = error.begin = error.end = stop;
  if (stop == kNoOffset && place != nullptr) {
    error.begin = place->begin;
    error.end = place->end;
  }
  hint = FindHint({query, visible, error.begin, error.end});
  error.hint = hint;
  sink.Failed(error);
}

}  // namespace

void SplitWithFacts(std::string_view query, FactsSink& sink) {
  EnsureStarted();
  try {
    CallScope scope;
    CallContext& ctx = scope.context();
    Origins& origins = ctx.origins;
    origins.Reset(query);
    size_t stop = kNoOffset;
    Result<Expr*> tree = ParseWithOrigins(query, ctx.arena, scope.env(), &stop, &origins);
    // Layout runs only on a parsed tree, so either failure ends up in one status.
    Status st = tree.ok()
                    ? ctx.document.LayOut(*tree, ctx.arena, promql::kMaxDocumentSize, query.size())
                    : tree.status();
    if (!st.ok()) {
      SourceSpan place;
      // The construct at fault is looked up only when the parse reported no stop.
      bool placed = stop == kNoOffset && origins.FindErrorPlace(&place);
      Fail(query, st.message(), stop, placed ? &place : nullptr, ctx.factsText, ctx.hint, sink);
    } else {
      ComputeFacts(ctx.document.nodes(), origins, &ctx.facts);
      // The buffer is reused from call to call and AppendFactsJson appends, so it is emptied
      // first.
      ctx.factsText.clear();
      AppendFactsJson(ctx.facts, &ctx.factsText);
      sink.Split(ctx.document, ctx.facts, ctx.factsText);
    }
    origins.Trim();
    TrimFacts(&ctx.facts);
    // A JSON buffer grown past 1 MiB is released rather than kept for the next call.
    if (ctx.factsText.capacity() > (1 << 20)) std::string().swap(ctx.factsText);
  } catch (const std::bad_alloc&) {
    // What the call grew went with its scope; the thread keeps working.
    std::string visible, hint;
    // Local strings are used here because the context's buffers were unwound with the scope.
    Fail(query, "out of memory", kNoOffset, nullptr, visible, hint, sink);
  } catch (...) {
    std::string visible, hint;
    Fail(query, "internal error", kNoOffset, nullptr, visible, hint, sink);
  }
}

namespace {

class OutcomeSink final : public FactsSink {
 public:
  OutcomeSink(FactsOutcome* out, bool withCode) : out_(out), withCode_(withCode) {}

  void Split(const promql::Document& doc, const Facts& facts, std::string_view json) override {
    out_->ok = true;
    out_->document.resize(doc.size());
    doc.Write(out_->document.data());
    out_->code.clear();
    if (withCode_) doc.AppendCode(&out_->code);
    out_->facts.assign(json);
    out_->nodes = facts.nodes;
    out_->unplaced = facts.unplaced;
    out_->message.clear();
    out_->hint.clear();
    out_->stop = out_->begin = out_->end = out_->offset = kNoOffset;
  }

  void Failed(const FactsError& e) override {
    out_->ok = false;
    out_->document.clear();
    out_->code.clear();
    out_->facts.clear();
    out_->nodes.clear();
    out_->unplaced = 0;
    out_->message.assign(e.message);
    out_->hint.assign(e.hint);
    out_->stop = e.stop;
    out_->begin = e.begin;
    out_->end = e.end;
    // When there is no stop and no construct, begin is kNoOffset, and so is offset.
    out_->offset = e.stop != kNoOffset ? e.stop : e.begin;
  }

 private:
  FactsOutcome* out_;
  bool withCode_;
};

}  // namespace

void SplitWithFacts(std::string_view query, FactsOutcome* out, bool withCode) {
  OutcomeSink sink(out, withCode);
  SplitWithFacts(query, sink);
}

}  // namespace promsplit::facts

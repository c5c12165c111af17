// What one call works in. Nothing below the library boundary keeps state
// per thread or per call: the boundary makes a context for each call and
// hands each layer the part it uses (the arena and the stack guard to the
// parser, the document texts to the writer).
#ifndef PROMSPLIT_EXPORT_CALL_CONTEXT_H_
#define PROMSPLIT_EXPORT_CALL_CONTEXT_H_

#include <atomic>
#include <memory>
#include <string>

#include "base/arena.h"
#include "base/stack_guard.h"
#include "facts/facts.h"
#include "promql/promql.h"
#include "query/parse.h"
#include "query/tree/origins.h"

namespace promsplit {

struct CallContext {
  CallContext() : stack(StackGuard::ForThisThread()) {}

  Arena arena{64 * 1024};     // the call's nodes and messages
  StackGuard stack;           // of the thread the context belongs to
  promql::Document document;  // the document being laid out
  // The thread's way into the process-wide regexp cache, made with a
  // thread's context (a context of one call has none).
  std::unique_ptr<regexpFrontCache> regexps;
  // What the parses of its calls use, made with the context, so that a
  // call only hands it on.
  ParseEnv env;
  // For the calls that ask for facts (which trim them): where the nodes
  // come from, their facts, and the texts made of them.
  Origins origins;
  facts::Facts facts;
  std::string factsText;
  std::string hint;

  // Drops what one large call grew, keeps what a typical call needs.
  void Trim() {
    arena.Reset();
    document.Trim();
  }

  // The process-wide registry of threads' contexts (see call_context.cc).
  CallContext* prev = nullptr;
  CallContext* next = nullptr;
  const std::atomic<bool>* inCall = nullptr;  // the owning thread's flag
};

// The context of one call on the calling thread. Usually the thread's own,
// made on its first call and kept until the thread ends, so that a steady
// stream of calls allocates almost nothing; a context for this call alone
// when the thread's is gone (the call comes from a destructor that runs as
// the thread ends) or the library has been unloaded (as the process ends).
class CallScope {
 public:
  CallScope();
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  CallContext& context() { return *context_; }

  // The parse environment: the process-wide state while it exists.
  const ParseEnv& env() const { return context_->env; }

 private:
  // The constructor's way when the thread has no context to use: makes the
  // thread's, or one for this call alone.
  [[gnu::noinline]] void FirstOrLateCall();

  CallContext* context_;
  bool own_ = false;  // context_ was made for this call, without the shared state
};

// The library's unload: frees every thread's context unless a call is
// running, and says which. Called with the process-wide state about to go.
bool ReleaseCallContexts();

// Fork handlers for the registry's lock.
void LockCallContextsForFork();
void UnlockCallContextsAfterFork();

}  // namespace promsplit

#endif  // PROMSPLIT_EXPORT_CALL_CONTEXT_H_

#include "export/call_context.h"

#include <pthread.h>

#include <memory>
#include <new>

namespace promsplit {
namespace {

// The library is often loaded with dlopen (by script bindings), where an
// ordinary thread_local costs a call to __tls_get_addr on every access.
// These few bytes use the initial-exec model (one register-relative load;
// they fit any loader's reserve). None has a destructor: the one object
// that does (threadEnd, below) is touched only when a thread's context is
// made.
#if defined(__ELF__)
#define PROMSPLIT_FAST_TLS __attribute__((tls_model("initial-exec")))
#else
#define PROMSPLIT_FAST_TLS
#endif

thread_local CallContext* threadContext PROMSPLIT_FAST_TLS = nullptr;
// The thread is inside a call that may use the process-wide state. Set
// before the unload flag is read, so that the unload either sees it or
// the call sees the unload (both sides use sequentially consistent order).
thread_local std::atomic<bool> threadInCall PROMSPLIT_FAST_TLS{false};
// The thread's context was freed as the thread ends.
thread_local bool threadContextGone PROMSPLIT_FAST_TLS = false;

// Every thread's context, for the unload to free. Plain POSIX objects with
// static initialisers: nothing here is destroyed as the process ends, when
// calls may still come.
pthread_mutex_t registryMu = PTHREAD_MUTEX_INITIALIZER;
CallContext* registry = nullptr;  // guarded by registryMu
std::atomic<bool> unloaded{false};

// Frees the thread's context as the thread ends. A thread_local destructor
// rather than a pthread key's: the C++ runtime keeps a library loaded while
// any thread still has such a destructor of it to run, so a thread that
// ends while another unloads the library runs its end in code that is still
// there, and the unload waits for the last such thread (dlclose then leaves
// the library to the next one). A key's destructor is called with no such
// hold: a thread could enter it just as the unload took the code away.
// Runs before the thread's pthread key destructors and after the
// thread_local destructors made before its first call; calls from those
// make a context of their own.
struct ThreadEnd {
  CallContext* ctx = nullptr;
  ~ThreadEnd();
};

thread_local ThreadEnd threadEnd PROMSPLIT_FAST_TLS;

ThreadEnd::~ThreadEnd() {
  threadContext = nullptr;
  threadContextGone = true;
  if (ctx == nullptr) return;
  pthread_mutex_lock(&registryMu);
  // After the unload (as the process ends) the registry no longer holds
  // ctx: it was freed, or is left to the end of the process.
  bool mine = !unloaded.load(std::memory_order_seq_cst);
  if (mine) {
    if (ctx->prev) ctx->prev->next = ctx->next;
    if (ctx->next) ctx->next->prev = ctx->prev;
    if (registry == ctx) registry = ctx->next;
  }
  pthread_mutex_unlock(&registryMu);
  if (mine) delete ctx;
  ctx = nullptr;
}

// The calling thread's context, made and registered; null after the
// unload.
CallContext* MakeThreadContext() {
  auto ctx = std::make_unique<CallContext>();
  ctx->inCall = &threadInCall;
  ctx->env = SharedParseEnv(ctx->stack);
  ctx->regexps = std::make_unique<regexpFrontCache>(*ctx->env.regexps);
  ctx->env.front = ctx->regexps.get();
  // Touching threadEnd registers its destructor (first, since that can
  // fail for lack of memory): from here the thread holds the library.
  ThreadEnd& end = threadEnd;
  pthread_mutex_lock(&registryMu);
  bool registered = !unloaded.load(std::memory_order_seq_cst);
  if (registered) {
    ctx->next = registry;
    if (registry) registry->prev = ctx.get();
    registry = ctx.get();
    end.ctx = ctx.get();
  }
  pthread_mutex_unlock(&registryMu);
  if (!registered) return nullptr;
  threadContext = ctx.get();
  return ctx.release();
}

}  // namespace

CallScope::CallScope() {
  threadInCall.store(true, std::memory_order_seq_cst);
  // The thread's context is null before its first call and once it is gone.
  context_ = threadContext;
  if (context_ != nullptr && !unloaded.load(std::memory_order_seq_cst)) [[likely]] {
    return;
  }
  FirstOrLateCall();
}

void CallScope::FirstOrLateCall() {
  if (!unloaded.load(std::memory_order_seq_cst) && !threadContextGone) {
    try {
      context_ = MakeThreadContext();
    } catch (...) {
      threadInCall.store(false, std::memory_order_release);
      throw;
    }
    if (context_ != nullptr) return;
  }
  // A context of its own, and none of the process-wide state: after the
  // unload it may be gone, and as the thread ends the unload could not
  // see this call.
  threadInCall.store(false, std::memory_order_release);
  context_ = new CallContext();
  context_->env.stack = context_->stack;
  own_ = true;
}

CallScope::~CallScope() {
  if (own_) {
    delete context_;
    return;
  }
  context_->Trim();
  threadInCall.store(false, std::memory_order_release);
}

bool ReleaseCallContexts() {
  unloaded.store(true, std::memory_order_seq_cst);
  pthread_mutex_lock(&registryMu);
  bool busy = false;
  for (CallContext* c = registry; c != nullptr; c = c->next) {
    busy = busy || c->inCall->load(std::memory_order_seq_cst);
  }
  if (!busy) {
    while (registry != nullptr) {
      CallContext* next = registry->next;
      delete registry;
      registry = next;
    }
  }
  pthread_mutex_unlock(&registryMu);
  return !busy;
}

void LockCallContextsForFork() {
  pthread_mutex_lock(&registryMu);
}

void UnlockCallContextsAfterFork() {
  pthread_mutex_unlock(&registryMu);
}

}  // namespace promsplit

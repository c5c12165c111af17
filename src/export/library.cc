#include "export/library.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

#include "base/static_mutex.h"
#include "export/call_context.h"
#include "metrics/set.h"
#include "query/grammar/builtin_templates.h"
#include "query/regexps/regexp_cache.h"

namespace promsplit {
namespace {

StaticMutex startupMu;

#ifndef __EMSCRIPTEN__
// A child of fork has only the forking thread: a lock that another thread
// held at the fork would stay held in the child for good. So the locks that
// calls take are all taken around the fork (in one order, so that the
// handlers cannot deadlock with each other) and released on both sides.
void PrepareFork() {
  LockCallContextsForFork();
  lockDefaultWithArgExprsForFork();
  RegexpCacheInstance().LockForFork();
}

void AfterForkInParent() {
  RegexpCacheInstance().UnlockAfterForkInParent();
  unlockDefaultWithArgExprsAfterFork();
  UnlockCallContextsAfterFork();
}

void AfterForkInChild() {
  RegexpCacheInstance().ResetAfterForkInChild();
  unlockDefaultWithArgExprsAfterFork();
  UnlockCallContextsAfterFork();
}
#endif

// The registry first: creating the cache registers its gauges there.
void Startup() {
  metrics::DefaultSet();
  RegexpCacheInstance();
#ifndef __EMSCRIPTEN__
  pthread_atfork(PrepareFork, AfterForkInParent, AfterForkInChild);
#endif
}

// Start-up runs when the library is loaded; a call that arrives earlier
// waits for it in EnsureStarted.
__attribute__((constructor)) void StartAtLoad() {
  EnsureStarted();
}

#ifndef __EMSCRIPTEN__
// The unload, by dlclose or at the end of the process: what load and use
// took goes back, unless a call is still running (a thread of the ending
// process), which needs it to the end. (A WebAssembly module is never
// unloaded, only dropped with its memory, and forks no child.)
__attribute__((destructor)) void StopAtUnload() {
  if (!internal::started.load(std::memory_order_acquire)) return;
  if (!ReleaseCallContexts()) return;
  releaseDefaultWithArgExprs();
  metrics::ReleaseDefaultSet();
  ReleaseRegexpCacheInstance();
}
#endif

}  // namespace

namespace internal {

std::atomic<bool> started{false};

void WaitForStartup() {
  std::lock_guard<StaticMutex> lock(startupMu);
  if (started.load(std::memory_order_relaxed)) return;
  Startup();
  started.store(true, std::memory_order_release);
}

}  // namespace internal

}  // namespace promsplit

// The library's life in its host process: start-up when it is loaded,
// tear-down when it is unloaded, and the fork handlers in between.
//
// Start-up makes the process-wide state that calls share (the metric
// registry, the regexp cache with its gauges) and installs the handlers
// that keep it usable in the child of a fork. The unload (dlclose, or the
// end of the process) frees that state and every thread's call context,
// unless a call is still running; calls that come after it (from
// destructors that run as the process ends) work without the shared state.
#ifndef PROMSPLIT_EXPORT_LIBRARY_H_
#define PROMSPLIT_EXPORT_LIBRARY_H_

#include <atomic>

namespace promsplit {

namespace internal {
extern std::atomic<bool> started;
void WaitForStartup();
}  // namespace internal

// Returns once start-up has finished. Start-up runs when the library is
// loaded; a call that arrives earlier (from another library's constructor)
// waits here. Every call passes here, so the common case is one load,
// inline (call_once would touch thread-local state on each call).
inline void EnsureStarted() {
  if (internal::started.load(std::memory_order_acquire)) return;
  internal::WaitForStartup();
}

}  // namespace promsplit

#endif  // PROMSPLIT_EXPORT_LIBRARY_H_

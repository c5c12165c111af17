// The library's whole outside face: SplitBinaryOp and FreeString.
//
// Every text handed out is a malloc block of its own, one byte longer than
// the text, never NULL; the caller releases each with FreeString. No C++
// exception crosses this boundary.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "promql/promql.h"
#include "promql/split_query.h"
#include "promsplit.h"
#include "query/thread_state.h"
#include "startup.h"

#define PROMSPLIT_EXPORT extern "C" __attribute__((visibility("default")))

namespace promsplit {
namespace {

std::once_flag startup_once;
std::atomic<bool> started{false};

// Every call passes here, so the common case is one load: call_once itself
// touches thread-local state on each call.
void EnsureStarted() {
  if (started.load(std::memory_order_acquire)) return;
  std::call_once(startup_once, [] {
    Startup();
    started.store(true, std::memory_order_release);
  });
}

// Start-up runs when the library is loaded; a call that arrives earlier
// waits for it in EnsureStarted.
__attribute__((constructor)) void StartAtLoad() {
  EnsureStarted();
}

[[noreturn]] void MallocFailed() {
  std::fputs("runtime: C malloc failed\n", stderr);
  std::fflush(stderr);
  std::abort();
}

char* AllocateBlock(size_t n) {
  void* p = std::malloc(n);
  if (p == nullptr && n == 0) p = std::malloc(1);
  if (p == nullptr) MallocFailed();
  return static_cast<char*>(p);
}

char* CopyOut(std::string_view s) {
  char* p = AllocateBlock(s.size() + 1);
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

SplitBinaryOpResult Failure(std::string_view message) {
  SplitBinaryOpResult result;
  result.r0 = CopyOut("");
  if (message.find('\0') == std::string_view::npos) {
    result.r1 = CopyOut(message);
    return result;
  }
  std::string visible;
  SetVisibleMessage(message, &visible);
  result.r1 = CopyOut(visible);
  return result;
}

SplitBinaryOpResult Split(const char* query) {
  std::string_view code = query ? std::string_view(query) : std::string_view();
  try {
    ThreadState& state = ThisThread();
    Status st = promql::SplitBinaryOp(code, state.arena, &state.doc);
    SplitBinaryOpResult result;
    if (st.ok()) {
      result.r0 = CopyOut(state.doc);
      result.r1 = CopyOut("");
    } else {
      result = Failure(st.message());
    }
    state.Trim();
    return result;
  } catch (const std::bad_alloc&) {
    // Whatever the call grew goes with it; the thread keeps working.
    if (internal::threadState != nullptr) internal::threadState->Trim();
    return Failure("out of memory");
  } catch (...) {
    if (internal::threadState != nullptr) internal::threadState->Trim();
    return Failure("internal error");
  }
}

}  // namespace
}  // namespace promsplit

PROMSPLIT_EXPORT SplitBinaryOpResult SplitBinaryOp(char* query) PROMSPLIT_NOEXCEPT {
  promsplit::EnsureStarted();
  return promsplit::Split(query);
}

PROMSPLIT_EXPORT void FreeString(char* str) PROMSPLIT_NOEXCEPT {
  promsplit::EnsureStarted();
  std::free(str);
}

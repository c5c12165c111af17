// The library's whole outside face: SplitBinaryOp and FreeString.
//
// Every text handed out is a malloc block of its own, one byte longer than
// the text, never NULL; the caller releases each with FreeString. No C++
// exception crosses this boundary.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "export/call_context.h"
#include "export/library.h"
#include "export/split_query.h"
#include "promql/promql.h"
#include "promsplit.h"

#define PROMSPLIT_EXPORT extern "C" __attribute__((visibility("default")))

namespace promsplit {
namespace {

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
    CallScope scope;
    CallContext& ctx = scope.context();
    Status st = promql::SplitBinaryOp(code, ctx.arena, scope.env(), &ctx.document);
    if (!st.ok()) return Failure(st.message());
    // The document is written straight into the block handed out.
    SplitBinaryOpResult result;
    result.r0 = ctx.document.Take();
    result.r1 = CopyOut("");
    return result;
  } catch (const std::bad_alloc&) {
    // What the call grew went with its scope; the thread keeps working.
    return Failure("out of memory");
  } catch (...) {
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

// What the suites share: splitting a query as a call does, on a thread of a
// chosen stack size, and building long inputs.
#ifndef PROMSPLIT_TESTS_SUPPORT_SPLIT_SUPPORT_H_
#define PROMSPLIT_TESTS_SUPPORT_SPLIT_SUPPORT_H_

#include <pthread.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/arena.h"
#include "base/stack_guard.h"
#include "base/status.h"
#include "promql/promql.h"
#include "query/parse.h"

namespace promsplit::support {

// The environment of a call on the calling thread: the process-wide state
// and the thread's stack guard.
inline ParseEnv CallEnv() {
  thread_local StackGuard guard = StackGuard::ForThisThread();
  return SharedParseEnv(guard);
}

// The document of a parsed tree, as the splitter writes it, into *doc.
inline Status WriteDocument(const Expr* e, Arena& arena, std::string* doc,
                            size_t maxSize = promql::kMaxDocumentSize) {
  promql::Document d;
  doc->clear();
  PS_RETURN_IF_ERROR(d.LayOut(e, arena, maxSize));
  doc->resize(d.size());
  d.Write(doc->data());
  return Status();
}

// The document of query into *doc, or the parser's error.
inline Status SplitDocument(std::string_view query, Arena& arena, std::string* doc) {
  doc->clear();
  PS_ASSIGN_OR_RETURN(Expr * e, Parse(query, arena, CallEnv()));
  return WriteDocument(e, arena, doc);
}

struct Outcome {
  bool ok = false;
  std::string text;  // the document or the message
  bool operator==(const Outcome&) const = default;
};

inline Outcome Split(std::string_view query) {
  Arena arena;
  std::string doc;
  Status st = SplitDocument(query, arena, &doc);
  return st.ok() ? Outcome{true, doc} : Outcome{false, std::string(st.message())};
}

// Runs fn on a new thread with a stack of stackBytes.
inline void RunWithStack(size_t stackBytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t t;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  if (pthread_create(&t, &attr, trampoline, const_cast<std::function<void()>*>(&fn)) == 0) {
    pthread_join(t, nullptr);
  }
  pthread_attr_destroy(&attr);
}

inline Outcome SplitOnStack(std::string_view query, size_t stackBytes) {
  Outcome out;
  RunWithStack(stackBytes, [&] { out = Split(query); });
  return out;
}

inline std::string Repeat(std::string_view s, size_t n) {
  std::string r;
  r.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) r += s;
  return r;
}

}  // namespace promsplit::support

#endif  // PROMSPLIT_TESTS_SUPPORT_SPLIT_SUPPORT_H_

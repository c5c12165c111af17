/*
 * Runs one split inside a CallScope and fills the caller's SplitOutcome. Every failure, a thrown
 * exception included, becomes a message with its NUL bytes made visible.
 */
#include "export/split_query.h"

#include <new>

#include "export/call_context.h"
#include "export/library.h"
#include "promql/promql.h"

namespace promsplit {
namespace {

// The document and code are cleared, so an outcome that is reused holds no text left from an
// earlier success.
void Fail(std::string_view message, size_t offset, SplitOutcome* out) {
  out->ok = false;
  out->document.clear();
  out->code.clear();
  SetVisibleMessage(message, &out->message);
  out->offset = offset;
}

}  // namespace

void SplitQuery(std::string_view query, SplitOutcome* out) {
  EnsureStarted();
  try {
    CallScope scope;
    CallContext& ctx = scope.context();
    // The parser writes kNoPosition when it has no place to report, and the assertion lets that
    // value pass through as kNoOffset unchanged.
    static_assert(kNoOffset == kNoPosition);
    size_t offset = kNoOffset;
    Status st = promql::SplitBinaryOp(query, ctx.arena, scope.env(), &ctx.document, &offset);
    if (st.ok()) {
      out->ok = true;
      // The string is sized first and the document is then written straight into its buffer.
      out->document.resize(ctx.document.size());
      ctx.document.Write(out->document.data());
      out->code.clear();
      ctx.document.AppendCode(&out->code);
      out->message.clear();
      out->offset = kNoOffset;
    } else {
      Fail(st.message(), offset, out);
    }
  } catch (const std::bad_alloc&) {
    // What the call grew went with its scope; the thread keeps working.
    Fail("out of memory", kNoOffset, out);
  } catch (...) {
    Fail("internal error", kNoOffset, out);
  }
}

// Each NUL becomes the four characters \x00, so "a", NUL, "b" turns into a\x00b; every other byte
// is copied as it is.
void SetVisibleMessage(std::string_view message, std::string* out) {
  out->clear();
  for (char c : message) {
    if (c == '\0') {
      *out += "\\x00";
    } else {
      out->push_back(c);
    }
  }
}

}  // namespace promsplit

/*
 * Runs one split of a query on the calling thread's state and fills a SplitOutcome. On success it
 * gives the document and the root's canonical code. On failure it gives a message with NUL bytes
 * made visible and the offset where the parse stopped. Every path, including out-of-memory and any
 * other exception, trims the thread state, so memory grown by one large call is not kept.
 */
#include "promql/split_query.h"

#include <new>

#include "promql/promql.h"
#include "query/parse.h"
#include "query/thread_state.h"

namespace promsplit {
namespace {

void Fail(std::string_view message, size_t offset, SplitOutcome* out) {
  out->ok = false;
  out->document.clear();
  out->code.clear();
  SetVisibleMessage(message, &out->message);
  out->offset = offset;
}

}  // namespace

void SplitQuery(std::string_view query, SplitOutcome* out) {
  try {
    ThreadState& state = ThisThread();
    // The parser's stop position is copied into the outcome's offset as it is, so both "no offset"
    // markers must be the same value.
    static_assert(kNoOffset == kNoPosition);
    size_t offset = kNoOffset;
    Status st = promql::SplitBinaryOp(query, state.arena, &out->document, &offset);
    if (st.ok()) {
      out->ok = true;
      // The root's canonical code is read from the thread state, so it is copied before Trim
      // below.
      out->code.assign(state.rootCode);
      out->message.clear();
      out->offset = kNoOffset;
    } else {
      Fail(st.message(), offset, out);
    }
    state.Trim();
  } catch (const std::bad_alloc&) {
    // Whatever the call grew goes with it; the thread keeps working.
    if (internal::threadState != nullptr) internal::threadState->Trim();
    Fail("out of memory", kNoOffset, out);
  } catch (...) {
    if (internal::threadState != nullptr) internal::threadState->Trim();
    Fail("internal error", kNoOffset, out);
  }
}

// Each NUL byte becomes the four characters \x00, so "a\0b" gives "a\x00b"; every other byte is
// copied unchanged.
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

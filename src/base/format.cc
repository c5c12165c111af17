/*
 * Formats messages: AppendFormat copies the format byte by byte and hands each verb to the next
 * FmtArg, which writes a number in decimal, or text quoted for q and as it stands otherwise;
 * Errorf keeps the result in the arena as a Status.
 */
#include "base/format.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "base/quote.h"

namespace promsplit {

// A number prints in decimal whatever the verb; 24 bytes hold any int64_t, whose 19 digits and
// sign need 20.
void FmtArg::AppendTo(std::string& dst, char verb) const {
  if (is_num_) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof(buf), num_);
    dst.append(buf, r.ptr);
    return;
  }
  if (verb == 'q') {
    AppendQuoted(dst, text_);
  } else {
    dst += text_;
  }
}

void AppendFormat(std::string& dst, std::string_view fmt, std::initializer_list<FmtArg> args) {
  const FmtArg* arg = args.begin();
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    // A lone % at the format's end is copied as it stands.
    if (c != '%' || i + 1 == fmt.size()) {
      dst.push_back(c);
      continue;
    }
    char verb = fmt[++i];
    if (verb == '%') {
      dst.push_back('%');
      continue;
    }
    if (arg == args.end()) Fatal("format has more verbs than arguments: " + std::string(fmt));
    (arg++)->AppendTo(dst, verb);
  }
}

Status Errorf(Arena& arena, std::string_view fmt, std::initializer_list<FmtArg> args) {
  std::string text;
  AppendFormat(text, fmt, args);
  // An empty message would read as success at the C boundary.
  if (text.empty()) text = "error";
  // The message lives in the arena, so the Status stays valid only until that arena is reset.
  auto* rep = arena.New<Status::Rep>();
  rep->msg = arena.Copy(text);
  return Status::Error(rep);
}

namespace internal {

void ResultFromOkStatus() {
  Fatal("a Result made from an ok Status");
}

}  // namespace internal

void Fatal(std::string_view msg) {
  std::fprintf(stderr, "BUG: %.*s\n", static_cast<int>(msg.size()), msg.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace promsplit

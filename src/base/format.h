// The one message formatter. It knows only the conversions the messages use:
//   %s  a text as it stands (an inner error's message too; %v and %w alike)
//   %q  a text quoted by the quoting rule
//   %d  a decimal integer
//   %c  one character
// so that each message's format string stands in the code exactly as the
// message is emitted.
#ifndef PROMSPLIT_BASE_FORMAT_H_
#define PROMSPLIT_BASE_FORMAT_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/arena.h"
#include "base/status.h"

namespace promsplit {

class FmtArg {
 public:
  FmtArg(std::string_view s) : text_(s) {}                            // NOLINT
  FmtArg(const char* s) : text_(s) {}                                 // NOLINT
  FmtArg(const std::string& s) : text_(s) {}                          // NOLINT
  FmtArg(int64_t n) : num_(n), is_num_(true) {}                       // NOLINT
  FmtArg(int n) : num_(n), is_num_(true) {}                           // NOLINT
  FmtArg(size_t n) : num_(static_cast<int64_t>(n)), is_num_(true) {}  // NOLINT
  FmtArg(char c) : text_(&c_, 1), c_(c) {}                            // NOLINT

  FmtArg(const FmtArg& o) : text_(o.text_), num_(o.num_), is_num_(o.is_num_), c_(o.c_) {
    if (o.text_.data() == &o.c_) text_ = std::string_view(&c_, 1);
  }
  FmtArg& operator=(const FmtArg&) = delete;

  void AppendTo(std::string& dst, char verb) const;

 private:
  std::string_view text_;
  int64_t num_ = 0;
  bool is_num_ = false;
  char c_ = 0;
};

void AppendFormat(std::string& dst, std::string_view fmt, std::initializer_list<FmtArg> args);

inline std::string Sprintf(std::string_view fmt, std::initializer_list<FmtArg> args) {
  std::string s;
  AppendFormat(s, fmt, args);
  return s;
}

// A Status whose message is formatted into the arena.
Status Errorf(Arena& arena, std::string_view fmt, std::initializer_list<FmtArg> args);

// Writes "BUG: " and the message to standard error and ends the process.
// Only broken internal invariants lead here; no input can.
[[noreturn]] void Fatal(std::string_view msg);

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_FORMAT_H_

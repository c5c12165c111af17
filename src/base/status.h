// Errors travel as values. A Status is either ok or carries one message; the
// message lives in the call's arena, so a Status is one pointer and costs
// nothing to pass around.
#ifndef PROMSPLIT_BASE_STATUS_H_
#define PROMSPLIT_BASE_STATUS_H_

#include <string_view>
#include <utility>

namespace promsplit {

class [[nodiscard]] Status {
 public:
  // The message of a failed Status; lives in the call's arena.
  struct Rep {
    std::string_view msg;
  };

  Status() = default;
  // rep and its message must outlive every copy of the Status.
  static Status Error(const Rep* rep) { return Status(rep); }

  bool ok() const { return rep_ == nullptr; }
  std::string_view message() const { return rep_ ? rep_->msg : std::string_view(); }

 private:
  explicit Status(const Rep* rep) : rep_(rep) {}

  // One pointer, so that a Result of a pointer comes back in registers.
  const Rep* rep_ = nullptr;
};

namespace internal {
// A Result made from an ok Status would hold no value and no error.
[[noreturn]] void ResultFromOkStatus();
}  // namespace internal

// A value or an error. T is cheap to copy (a pointer or a small record).
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  // status must be an error.
  Result(Status status) : status_(status) {  // NOLINT: implicit by design
    if (status.ok()) internal::ResultFromOkStatus();
  }

  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  T& value() { return value_; }
  const T& value() const { return value_; }
  T& operator*() { return value_; }
  T* operator->() { return &value_; }

 private:
  T value_{};
  Status status_;
};

}  // namespace promsplit

// Returns the error of an expression yielding a Status.
#define PS_RETURN_IF_ERROR(expr)         \
  do {                                   \
    ::promsplit::Status ps_st_ = (expr); \
    if (!ps_st_.ok()) return ps_st_;     \
  } while (0)

#define PS_CONCAT_INNER_(a, b) a##b
#define PS_CONCAT_(a, b) PS_CONCAT_INNER_(a, b)
#define PS_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr) \
  auto tmp = (expr);                              \
  if (!tmp.ok()) return tmp.status();             \
  lhs = std::move(tmp.value())

// lhs = value of a Result, or return its error.
#define PS_ASSIGN_OR_RETURN(lhs, expr) \
  PS_ASSIGN_OR_RETURN_IMPL_(PS_CONCAT_(ps_result_, __LINE__), lhs, expr)

#endif  // PROMSPLIT_BASE_STATUS_H_

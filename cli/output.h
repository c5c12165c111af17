// Standard output through one large buffer. The first failed write is kept
// (and later writes skipped), so a caller can stop and say why, and a write
// error never passes silently.
#ifndef PROMSPLIT_CLI_OUTPUT_H_
#define PROMSPLIT_CLI_OUTPUT_H_

#include <cstddef>
#include <string_view>

namespace promsplit::cli {

class Output {
 public:
  Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view s);
  void Put(char c);
  void Spaces(size_t n);
  // Flushes the buffer; false when a write failed, now or before.
  bool Flush();
  bool failed() const { return error_ != 0; }
  // The errno of the first failed write.
  int error() const { return error_; }

 private:
  int error_ = 0;
};

// Prints "promsplit: writing standard output: REASON" on stderr.
void ReportWriteError(const Output& out);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_OUTPUT_H_

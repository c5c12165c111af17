/*
 * Buffers standard output in a static 256 KiB buffer set by the constructor; Write, Put and Spaces
 * do nothing once error_ is set, so error_ keeps the first failure's errno for Flush and
 * ReportWriteError.
 */
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace promsplit::cli {

Output::Output() {
  // setvbuf works only before any other operation on stdout, so an Output must be made before
  // anything is printed.
  static char buffer[1 << 18];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void Output::Write(std::string_view s) {
  if (error_ != 0 || s.empty()) return;
  if (std::fwrite(s.data(), 1, s.size(), stdout) != s.size()) error_ = errno != 0 ? errno : EIO;
}

void Output::Put(char c) {
  if (error_ != 0) return;
  if (putc_unlocked(c, stdout) == EOF) error_ = errno != 0 ? errno : EIO;
}

void Output::Spaces(size_t n) {
  static constexpr char kSpaces[] =
      "                                                                ";
  constexpr size_t kChunk = sizeof kSpaces - 1;
  for (; n > kChunk; n -= kChunk) Write(std::string_view(kSpaces, kChunk));
  Write(std::string_view(kSpaces, n));
}

bool Output::Flush() {
  if (error_ == 0 && std::fflush(stdout) != 0) error_ = errno != 0 ? errno : EIO;
  return error_ == 0;
}

void ReportWriteError(const Output& out) {
  std::fprintf(stderr, "promsplit: writing standard output: %s\n", std::strerror(out.error()));
}

}  // namespace promsplit::cli

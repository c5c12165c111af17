// Reading what the tool is given: a file or standard input, whole (-f FILE,
// a rule file) or as records (lines, NUL-separated queries, JSON Lines).
// One input, whole or a record, holds at most kMaxInputBytes: /dev/zero
// as a file, or a stream without a line break, must not take all memory.
#ifndef PROMSPLIT_CLI_INPUT_H_
#define PROMSPLIT_CLI_INPUT_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace promsplit::cli {

inline constexpr size_t kMaxInputBytes = size_t{256} << 20;
// What the tool says of an input past kMaxInputBytes.
inline constexpr char kInputTooLarge[] = "larger than 256 MiB, the most one input may hold";

// A file opened for reading, or standard input for "-"; closed on scope exit.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  FILE* get() const { return file_; }

 private:
  FILE* file_;
  bool owned_;
};

enum class ReadStatus { kOk, kFailed, kTooLarge };

// Reads all of file into *text. kFailed leaves the reason in errno.
ReadStatus ReadAll(FILE* file, std::string* text);

// The records of a stream, split at delim (the delimiter is not part of a
// record; a last record without one counts, an empty one after it does
// not). Reads what the stream has as it comes, so a record is answered
// before the next one arrives.
class Records {
 public:
  Records(FILE* file, char delim) : file_(file), delim_(delim) {}

  // The next record, valid until the next call; false at the end of the
  // stream, on a read error, or at a record past kMaxInputBytes.
  bool Next(std::string_view* record);
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }
  bool tooLarge() const { return tooLarge_; }

 private:
  FILE* file_;
  char delim_;
  std::string chunk_;  // what was read and not yet handed out, from pos_
  size_t pos_ = 0;
  std::string record_;  // a record that spans reads
  int error_ = 0;
  bool tooLarge_ = false;
  bool ended_ = false;
};

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_INPUT_H_

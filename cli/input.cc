/*
 * Reads input whole or as delimiter-separated records, capping each at kMaxInputBytes. ReadAll
 * freads 64 KiB chunks. Records::Next scans a buffered chunk with memchr. A record lying inside
 * one chunk is handed out as a view into that chunk, and only a record spanning reads is copied
 * into record_.
 */
#include "input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace promsplit::cli {
namespace {

constexpr size_t kChunkBytes = 1 << 16;

}  // namespace

// fopen can fail, in which case get() returns null. Only a file this object opened is closed.
InputFile::InputFile(const std::string& path)
    : file_(path == "-" ? stdin : std::fopen(path.c_str(), "rb")), owned_(path != "-") {}

InputFile::~InputFile() {
  if (owned_ && file_ != nullptr) std::fclose(file_);
}

ReadStatus ReadAll(FILE* file, std::string* text) {
  char chunk[kChunkBytes];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    // The check comes before appending, so text never exceeds the limit, and an input of exactly
    // kMaxInputBytes is accepted.
    if (text->size() + n > kMaxInputBytes) return ReadStatus::kTooLarge;
    text->append(chunk, n);
  }
  return std::ferror(file) ? ReadStatus::kFailed : ReadStatus::kOk;
}

bool Records::Next(std::string_view* record) {
  record_.clear();
  for (;;) {
    if (pos_ < chunk_.size()) {
      const char* from = chunk_.data() + pos_;
      size_t rest = chunk_.size() - pos_;
      const void* at = std::memchr(from, delim_, rest);
      size_t n = at == nullptr ? rest : static_cast<size_t>(static_cast<const char*>(at) - from);
      if (record_.size() + n > kMaxInputBytes) {
        tooLarge_ = true;
        return false;
      }
      if (at != nullptr) {
        // Moves past the delimiter, so the next call starts at the following record.
        pos_ += n + 1;
        if (record_.empty()) {
          *record = std::string_view(from, n);
        } else {
          record_.append(from, n);
          *record = record_;
        }
        return true;
      }
      record_.append(from, n);
      pos_ = chunk_.size();
    }
    if (ended_) break;
    // read(2), not fread: it returns what has come, so that a line is
    // answered while its writer waits for the answer.
    chunk_.resize(kChunkBytes);
    ssize_t got;
    do {
      got = ::read(fileno(file_), chunk_.data(), chunk_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) error_ = errno;
    chunk_.resize(got > 0 ? static_cast<size_t>(got) : 0);
    pos_ = 0;
    if (got <= 0) ended_ = true;
  }
  // Text after the last delimiter counts only if it is non-empty.
  if (record_.empty()) return false;
  *record = record_;
  return true;
}

}  // namespace promsplit::cli

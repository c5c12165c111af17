#include "read_file.h"

#include <cerrno>

#include "input.h"

namespace promsplit::cli {

bool ReadFile(const std::string& path, std::string* text) {
  InputFile in(path);
  if (in.get() == nullptr) return false;
  switch (ReadAll(in.get(), text)) {
    case ReadStatus::kOk:
      return true;
    case ReadStatus::kTooLarge:
      errno = EFBIG;
      return false;
    case ReadStatus::kFailed:
      return false;
  }
  return false;
}

}  // namespace promsplit::cli

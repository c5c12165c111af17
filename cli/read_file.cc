/*
 * Reads a whole input into memory through InputFile and ReadAll, turns the read status into a
 * reason, gives standard input its display name, and prints the line for an input that cannot be
 * read.
 */
#include "read_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input.h"
#include "visible.h"

namespace promsplit::cli {

bool ReadFile(const std::string& path, std::string* text, std::string* why) {
  // An input that cannot be opened leaves read at kFailed, so its reason comes from errno.
  ReadStatus read = ReadStatus::kFailed;
  {
    InputFile in(path);
    if (in.get() != nullptr) read = ReadAll(in.get(), text);
  }
  switch (read) {
    case ReadStatus::kOk:
      return true;
    case ReadStatus::kTooLarge:
      *why = kInputTooLarge;
      return false;
    case ReadStatus::kFailed:
      *why = std::strerror(errno);
      return false;
  }
  return false;
}

std::string DisplayName(const std::string& path) {
  return path == "-" ? "<stdin>" : path;
}

int ReportUnreadable(std::string_view name, std::string_view why) {
  std::string line = "promsplit: ";
  AppendVisible(line, name);
  line += ": ";
  line += why;
  line += '\n';
  std::fputs(line.c_str(), stderr);
  return 2;
}

}  // namespace promsplit::cli

// A whole file read into memory ("-" is standard input).
#ifndef PROMSPLIT_CLI_READ_FILE_H_
#define PROMSPLIT_CLI_READ_FILE_H_

#include <string>

namespace promsplit::cli {

// Appends the bytes of path to *text, at most kMaxInputBytes of them (see
// input.h). False when it cannot be opened or read, or holds more (EFBIG);
// errno says why.
bool ReadFile(const std::string& path, std::string* text);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_READ_FILE_H_

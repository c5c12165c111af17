// A whole file read into memory ("-" is standard input).
#ifndef PROMSPLIT_CLI_READ_FILE_H_
#define PROMSPLIT_CLI_READ_FILE_H_

#include <string>

namespace promsplit::cli {

// Appends the bytes of path to *text. False when it cannot be opened or
// read; errno says why.
bool ReadFile(const std::string& path, std::string* text);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_READ_FILE_H_

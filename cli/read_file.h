// A whole file read into memory ("-" is standard input), and what the tool
// says when it cannot be.
#ifndef PROMSPLIT_CLI_READ_FILE_H_
#define PROMSPLIT_CLI_READ_FILE_H_

#include <string>
#include <string_view>

namespace promsplit::cli {

// Appends the bytes of path to *text, at most kMaxInputBytes of them (see
// input.h). False when it cannot be opened or read, or holds more, with
// why in *why: the system's reason, or kInputTooLarge.
bool ReadFile(const std::string& path, std::string* text, std::string* why);

// The name diagnostics give an input: the path, or "<stdin>" for "-".
std::string DisplayName(const std::string& path);

// Prints "promsplit: NAME: WHY" on stderr, the name escaped for the
// terminal, and returns the exit status of an input that cannot be read, 2.
int ReportUnreadable(std::string_view name, std::string_view why);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_READ_FILE_H_

// Rule files in UTF-16. The YAML library reads UTF-16 that starts with a
// byte-order mark, and gives its positions in characters of the decoded
// text; the tool counts lines and columns and draws excerpts on UTF-8, so
// such a file is decoded first, and all of it is then read as UTF-8.
#ifndef PROMSPLIT_CLI_RULES_UTF16_H_
#define PROMSPLIT_CLI_RULES_UTF16_H_

#include <string>

namespace promsplit::cli {

// When *text starts with a UTF-16 byte-order mark, replaces it with its
// UTF-8 (without the mark). False, with *problem set, when it is not valid
// UTF-16 (an odd length, a surrogate without its pair).
bool DecodeUtf16(std::string* text, std::string* problem);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULES_UTF16_H_

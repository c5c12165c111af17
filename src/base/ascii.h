// ASCII case folding, for the words of the query language (keywords and
// operators), which match in any letter case.
#ifndef PROMSPLIT_BASE_ASCII_H_
#define PROMSPLIT_BASE_ASCII_H_

#include <cstddef>
#include <string_view>

namespace promsplit {

constexpr char ToLowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// True when token, lower-cased, equals word (which is lower case).
constexpr bool EqualsLower(std::string_view token, std::string_view word) {
  if (token.size() != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (ToLowerAscii(token[i]) != word[i]) return false;
  }
  return true;
}

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_ASCII_H_

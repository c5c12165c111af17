// The fixed vocabulary: aggregate names and keyword predicates.
//
// Keywords match in any letter case. Identifier tokens hold only ASCII
// outside backslash escapes, and no keyword holds a backslash, so ASCII
// case folding decides exactly what full Unicode lower-casing would.
// Tokens are tested as scanned: an escaped identifier never matches.
#ifndef PROMSPLIT_QUERY_KEYWORDS_H_
#define PROMSPLIT_QUERY_KEYWORDS_H_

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

// The table's lower-case spelling of an aggregate name, or empty.
std::string_view LookupAggrFunc(std::string_view token);
inline bool isAggrFunc(std::string_view token) {
  return !LookupAggrFunc(token).empty();
}

inline bool isAggrFuncModifier(std::string_view t) {
  return EqualsLower(t, "by") || EqualsLower(t, "without");
}
inline bool isBinaryOpBoolModifier(std::string_view t) {
  return EqualsLower(t, "bool");
}
inline bool isBinaryOpGroupModifier(std::string_view t) {
  return EqualsLower(t, "on") || EqualsLower(t, "ignoring");
}
inline bool isBinaryOpJoinModifier(std::string_view t) {
  return EqualsLower(t, "group_left") || EqualsLower(t, "group_right");
}
inline bool isKeepMetricNames(std::string_view t) {
  return EqualsLower(t, "keep_metric_names");
}
inline bool isWith(std::string_view t) {
  return EqualsLower(t, "with");
}
inline bool isOffset(std::string_view t) {
  return EqualsLower(t, "offset");
}
inline bool isInfOrNaN(std::string_view t) {
  return t.size() == 3 && (EqualsLower(t, "inf") || EqualsLower(t, "nan"));
}

// The lower-case spelling of a modifier word: one of "by", "without", "on",
// "ignoring", "group_left", "group_right"; empty for any other token.
std::string_view LookupModifierWord(std::string_view token);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_KEYWORDS_H_

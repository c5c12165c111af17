#include "metrics/validator.h"

#include "base/format.h"

namespace promsplit::metrics {
namespace {

// identRegexp, ^[a-zA-Z_:.][a-zA-Z0-9_:.]*$, checked byte by byte: a
// compiled pattern would be one more thing to build at load and to free at
// unload, for a class of bytes.
constexpr bool isIdentStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c == '.';
}

bool matchesIdentRegexp(std::string_view s) {
  if (s.empty() || !isIdentStart(s[0])) return false;
  for (char c : s.substr(1)) {
    if (!isIdentStart(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

Status validateIdent(std::string_view s, Arena& arena) {
  if (!matchesIdentRegexp(s)) return Errorf(arena, "invalid identifier %q", {s});
  return Status();
}

// Advances s past the closing quote of a value whose opening quote is already
// dropped. A quote preceded by an odd run of backslashes is escaped.
bool skipQuotedValue(std::string_view& s) {
  for (;;) {
    size_t n = s.find('"');
    if (n == std::string_view::npos) return false;
    size_t backslashes = 0;
    while (backslashes < n && s[n - 1 - backslashes] == '\\') ++backslashes;
    s.remove_prefix(n + 1);
    if (backslashes % 2 == 0) return true;
  }
}

Status validateLabels(std::string_view s, Arena& arena) {
  if (s.empty()) return Status();
  // Entered after every comma too, so that a trailing comma is an error.
  for (;;) {
    size_t n = s.find('=');
    if (n == std::string_view::npos) return Errorf(arena, "missing `=` after %q", {s});
    std::string_view label = s.substr(0, n);
    PS_RETURN_IF_ERROR(validateIdent(label, arena));
    s.remove_prefix(n + 1);
    if (s.empty() || s[0] != '"') {
      return Errorf(arena, "missing starting `\"` for %q value; tail=%q", {label, s});
    }
    s.remove_prefix(1);
    if (!skipQuotedValue(s)) {
      return Errorf(arena, "missing trailing `\"` for %q value; tail=%q", {label, s});
    }
    if (s.empty()) return Status();
    if (s[0] != ',') return Errorf(arena, "missing `,` after %q value; tail=%q", {label, s});
    s.remove_prefix(1);
    while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
  }
}

}  // namespace

Status validateMetric(std::string_view s, Arena& arena) {
  if (s.empty()) return Errorf(arena, "metric cannot be empty", {});
  size_t n = s.find('{');
  if (n == std::string_view::npos) return validateIdent(s, arena);
  std::string_view ident = s.substr(0, n);
  PS_RETURN_IF_ERROR(validateIdent(ident, arena));
  std::string_view rest = s.substr(n + 1);
  if (rest.empty() || rest.back() != '}') {
    return Errorf(arena, "missing closing curly brace at the end of %q", {ident});
  }
  rest.remove_suffix(1);
  return validateLabels(rest, arena);
}

}  // namespace promsplit::metrics

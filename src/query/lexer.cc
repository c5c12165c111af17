#include "query/lexer.h"

#include "query/binary_op.h"
#include "query/format.h"
#include "query/ident.h"
#include "query/number_scan.h"
#include "query/string_literal.h"

namespace promsplit {

int scanTagFilterOpPrefix(std::string_view s) {
  if (s.size() >= 2 &&
      (s.substr(0, 2) == "=~" || s.substr(0, 2) == "!~" || s.substr(0, 2) == "!=")) {
    return 2;
  }
  if (!s.empty() && s[0] == '=') return 1;
  return -1;
}

void lexer::Init(std::string_view s) {
  sOrig_ = s;
  sTail_ = s;
}

Status lexer::Next() {
  if (!err_.ok()) return err_;
  prevTokens_[prevCount_++ % kHistory] = Token;
  if (nextCount_ > 0) {
    Token = nextTokens_[--nextCount_];
    return Status();
  }
  Result<std::string_view> tok = scanToken();
  if (!tok.ok()) {
    err_ = tok.status();
    return err_;
  }
  Token = *tok;
  return Status();
}

void lexer::Prev() {
  if (prevCount_ == 0 || nextCount_ == kHistory) Fatal("lexer.Prev called without history");
  nextTokens_[nextCount_++] = Token;
  Token = prevTokens_[--prevCount_ % kHistory];
}

std::string lexer::Context() const {
  std::string s;
  s.reserve(Token.size() + sTail_.size());
  s += Token;
  s += sTail_;
  return s;
}

Result<std::string_view> lexer::scanToken() {
  std::string_view s = sTail_;
  while (true) {
    size_t i = 0;
    while (i < s.size() && isSpaceChar(s[i])) ++i;
    s.remove_prefix(i);
    sTail_ = s;
    if (s.empty()) return std::string_view();
    if (s[0] != '#') break;
    size_t nl = s.find('\n', 1);
    if (nl == std::string_view::npos) return std::string_view();
    s.remove_prefix(nl + 1);
  }

  size_t n = 0;
  switch (s[0]) {
    case '{':
    case '}':
    case '[':
    case ']':
    case '(':
    case ')':
    case ',':
    case '@':
      n = 1;
      break;
    default:
      if (isIdentPrefix(s)) {
        n = scanIdent(s);
      } else if (isStringPrefix(s)) {
        PS_ASSIGN_OR_RETURN(n, scanString(s, arena_));
      } else if (size_t op = scanBinaryOpPrefix(s); op > 0) {
        n = op;
      } else if (int tf = scanTagFilterOpPrefix(s); tf > 0) {
        n = static_cast<size_t>(tf);
      } else if (int64_t d = scanDuration(s); d > 0) {
        n = static_cast<size_t>(d);
      } else if (isPositiveNumberPrefix(s)) {
        PS_ASSIGN_OR_RETURN(n, scanPositiveNumber(s, arena_));
      } else {
        return Errorf(arena_, "cannot recognize %q", {s});
      }
  }
  sTail_ = s.substr(n);
  return s.substr(0, n);
}

}  // namespace promsplit

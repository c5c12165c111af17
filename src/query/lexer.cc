#include "query/lexer.h"

#include <cstring>

#include "base/format.h"
#include "query/binary_op.h"
#include "query/ident.h"
#include "query/number_scan.h"
#include "query/string_literal.h"

namespace promsplit {

namespace {

// 2 for "=~", "!~" or "!=" at the start of s, 1 for "=", else -1.
int scanTagFilterOpPrefix(std::string_view s) {
  if (s.size() >= 2 &&
      (s.substr(0, 2) == "=~" || s.substr(0, 2) == "!~" || s.substr(0, 2) == "!=")) {
    return 2;
  }
  if (!s.empty() && s[0] == '=') return 1;
  return -1;
}

}  // namespace

void lexer::Init(std::string_view s) {
  input_ = s;
  sTail_ = s;
}

Status lexer::Next() {
  if (!err_.ok()) return err_;
  prevTokens_[prevCount_++ % kHistory] = Token;
  if (nextCount_ > 0) {
    Token = nextTokens_[--nextCount_];
    return Status();
  }
  return scanToken();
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

size_t lexer::StopOffset() const {
  // A failed scan leaves the failing text at the start of sTail_. Otherwise
  // the token is a view of the input; after Prev it need not sit right
  // before sTail_, so its own place is taken. The end of input has no
  // place of its own: it is where the unscanned rest (a comment) begins.
  const char* at = sTail_.data();
  if (err_.ok() && !Token.empty()) at = Token.data();
  if (at == nullptr) return 0;
  return static_cast<size_t>(at - input_.data());
}

Status lexer::scanToken() {
  const char* p = sTail_.data();
  const char* end = p + sTail_.size();
  while (true) {
    while (p < end && isSpaceChar(*p)) ++p;
    sTail_ = std::string_view(p, static_cast<size_t>(end - p));
    if (p == end || *p != '#') break;
    // A comment without a line feed ends the input; sTail keeps it.
    const void* nl = std::memchr(p + 1, '\n', static_cast<size_t>(end - p - 1));
    if (nl == nullptr) {
      Token = std::string_view();
      return Status();
    }
    p = static_cast<const char*>(nl) + 1;
  }
  if (p == end) {
    Token = std::string_view();
    return Status();
  }

  std::string_view s = sTail_;
  size_t n = 0;
  switch (*p) {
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
        // Plain identifiers, by far the most common tokens, need no more.
        const char* q = p;
        while (q < end && isIdentChar(*q)) ++q;
        n = (q < end && *q == '\\') || q == p ? scanIdent(s) : static_cast<size_t>(q - p);
      } else if (isStringPrefix(s)) {
        Result<size_t> len = scanString(s, arena_);
        if (!len.ok()) return err_ = len.status();
        n = *len;
      } else if (size_t op = scanBinaryOpPrefix(s); op > 0) {
        n = op;
      } else if (int tf = scanTagFilterOpPrefix(s); tf > 0) {
        n = static_cast<size_t>(tf);
      } else if (int64_t d = scanDuration(s); d > 0) {
        n = static_cast<size_t>(d);
      } else if (isPositiveNumberPrefix(s)) {
        Result<size_t> len = scanPositiveNumber(s, arena_);
        if (!len.ok()) return err_ = len.status();
        n = *len;
      } else {
        return err_ = Errorf(arena_, "cannot recognize %q", {s});
      }
  }
  Token = std::string_view(p, n);
  sTail_ = std::string_view(p + n, static_cast<size_t>(end - p) - n);
  return Status();
}

}  // namespace promsplit

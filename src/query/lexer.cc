/*
 * Scans query text one token at a time. scanToken skips whitespace and '#' comments, then uses a
 * compile-time table keyed by the first byte to pick a scanner, keeping the token text as a view
 * into the input and an identifier's keyword. Next and Prev move tokens between two small rings,
 * so the parser can step back and forward again without rescanning. The first scan error is stored
 * in err_, and every later Next returns it. ClassifyToken classifies detached text the same way;
 * DropFirstByte uses it after removing a leading ':'.
 */
#include "query/lexer.h"

#include <cstring>

#include "base/format.h"
#include "query/ident.h"
#include "query/number_scan.h"
#include "query/string_literal.h"

namespace promsplit {
namespace {

// 2 for "=~", "!~" or "!=" at the start of s, 1 for "=", else -1.
int scanTagFilterOpPrefix(std::string_view s) {
  // The two-byte forms are tested first so that "=~" is not taken as "=" followed by a stray "~".
  if (s.size() >= 2 &&
      (s.substr(0, 2) == "=~" || s.substr(0, 2) == "!~" || s.substr(0, 2) == "!=")) {
    return 2;
  }
  if (!s.empty() && s[0] == '=') return 1;
  return -1;
}

// What the first byte of a token says about it.
enum class Start : uint8_t { kNone, kSingle, kIdent, kQuote, kDigit, kDot, kSymbol };

// Later assignments override the loop: the backslash, the quotes, '.', the operator symbols and
// the single-byte punctuators get their own class. Every byte not named stays kNone through zero
// initialisation and is reported as unrecognized.
struct StartTable {
  Start start[256] = {};
  Tok single[256] = {};
  constexpr StartTable() {
    for (int c = 0; c < 256; ++c) {
      if (isFirstIdentChar(static_cast<char>(c))) start[c] = Start::kIdent;
      if (isDecimalChar(static_cast<char>(c))) start[c] = Start::kDigit;
    }
    start[static_cast<int>('\\')] = Start::kIdent;
    for (char q : {'"', '\'', '`'}) start[static_cast<int>(q)] = Start::kQuote;
    start[static_cast<int>('.')] = Start::kDot;
    for (char s : {'+', '-', '*', '/', '%', '^', '=', '!', '<', '>'}) {
      start[static_cast<int>(s)] = Start::kSymbol;
    }
    struct {
      char c;
      Tok kind;
    } singles[] = {{'(', Tok::kLParen}, {')', Tok::kRParen},   {'{', Tok::kLBrace},
                   {'}', Tok::kRBrace}, {'[', Tok::kLBracket}, {']', Tok::kRBracket},
                   {',', Tok::kComma},  {'@', Tok::kAt}};
    for (auto [c, kind] : singles) {
      start[static_cast<int>(c)] = Start::kSingle;
      single[static_cast<int>(c)] = kind;
    }
  }
};
constexpr StartTable kStart;

// The operator a symbol token of scanBinaryOpPrefix spells.
BinaryOp SymbolOp(std::string_view t) {
  switch (t[0]) {
    case '+':
      return BinaryOp::kAdd;
    case '-':
      return BinaryOp::kSub;
    case '*':
      return BinaryOp::kMul;
    case '/':
      return BinaryOp::kDiv;
    case '%':
      return BinaryOp::kMod;
    case '^':
      return BinaryOp::kPow;
    case '=':
      return BinaryOp::kEq;
    case '!':
      return BinaryOp::kNeq;
    case '<':
      return t.size() == 2 ? BinaryOp::kLte : BinaryOp::kLt;
    default:
      return t.size() == 2 ? BinaryOp::kGte : BinaryOp::kGt;
  }
}

// An identifier's keyword; an escaped identifier is never one.
const Keyword* IdentKeyword(std::string_view t) {
  return std::memchr(t.data(), '\\', t.size()) == nullptr ? LookupKeyword(t) : nullptr;
}

}  // namespace

promsplit::Token ClassifyToken(std::string_view t) {
  promsplit::Token tok{t, Tok::kEnd, BinaryOp::kAdd, nullptr};
  if (t.empty()) return tok;
  // The tests run in this order, so text that is a positive duration becomes kDuration even if it
  // would also pass the number test. Text that passes no test keeps kEnd.
  if (isPositiveDuration(t)) {
    tok.kind = Tok::kDuration;
  } else if (isPositiveNumberPrefix(t)) {
    tok.kind = Tok::kNumber;
  } else if (isIdentPrefix(t)) {
    tok.kind = Tok::kIdent;
    tok.keyword = IdentKeyword(t);
  } else if (isStringPrefix(t)) {
    tok.kind = Tok::kString;
  }
  return tok;
}

void lexer::Init(std::string_view s) {
  input_ = s;
  sTail_ = s;
}

Status lexer::Next() {
  if (!err_.ok()) return err_;
  // Every Next records the current token, the first empty one included. prevCount_ keeps growing
  // and is reduced modulo kHistory, so only the last eight tokens can be recovered.
  prevTokens_[prevCount_++ % kHistory] = tok_;
  // Tokens that Prev stepped back over are replayed last-in-first-out: after two Prev calls, two
  // Next calls return them in their original order.
  if (nextCount_ > 0) {
    tok_ = nextTokens_[--nextCount_];
    return Status();
  }
  return scanToken();
}

void lexer::Prev() {
  if (prevCount_ == 0 || nextCount_ == kHistory) Fatal("lexer.Prev called without history");
  nextTokens_[nextCount_++] = tok_;
  tok_ = prevTokens_[--prevCount_ % kHistory];
}

void lexer::DropFirstByte() {
  tok_ = ClassifyToken(tok_.text.substr(1));
}

std::string lexer::Context() const {
  std::string s;
  s.reserve(tok_.text.size() + sTail_.size());
  s += tok_.text;
  s += sTail_;
  return s;
}

size_t lexer::StopOffset() const {
  // A failed scan leaves the failing text at the start of sTail_. Otherwise
  // the token is a view of the input; after Prev it need not sit right
  // before sTail_, so its own place is taken. The end of input has no
  // place of its own: it is where the unscanned rest (a comment) begins.
  const char* at = sTail_.data();
  if (err_.ok() && !tok_.text.empty()) at = tok_.text.data();
  if (at == nullptr) return 0;
  return static_cast<size_t>(at - input_.data());
}

Status lexer::scanToken() {
  const char* p = sTail_.data();
  const char* end = p + sTail_.size();
  while (true) {
    while (p < end && isSpaceChar(*p)) ++p;
    // sTail_ is set before dispatch, so on an error it still starts at the text that failed, which
    // StopOffset reports.
    sTail_ = std::string_view(p, static_cast<size_t>(end - p));
    // After a comment the loop runs again, so blank lines and several comment lines in a row are
    // all skipped.
    if (p == end || *p != '#') break;
    // A comment without a line feed ends the input; sTail keeps it.
    const void* nl = std::memchr(p + 1, '\n', static_cast<size_t>(end - p - 1));
    if (nl == nullptr) {
      tok_ = promsplit::Token{};
      return Status();
    }
    p = static_cast<const char*>(nl) + 1;
  }
  if (p == end) {
    tok_ = promsplit::Token{};
    return Status();
  }

  std::string_view s = sTail_;
  size_t n = 0;
  promsplit::Token next;
  auto c = static_cast<unsigned char>(*p);
  switch (kStart.start[c]) {
    case Start::kSingle:
      n = 1;
      next.kind = kStart.single[c];
      break;
    case Start::kIdent: {
      // Plain identifiers, by far the most common tokens, need no more.
      const char* q = p;
      while (q < end && isIdentChar(*q)) ++q;
      // The fast loop stops at the first non-identifier byte. If it consumed nothing (a leading
      // backslash) or stopped at a backslash, scanIdent handles the escape, and IdentKeyword then
      // rules out a keyword.
      bool plain = q > p && !(q < end && *q == '\\');
      n = plain ? static_cast<size_t>(q - p) : scanIdent(s);
      next.kind = Tok::kIdent;
      next.keyword = plain ? LookupKeyword(s.substr(0, n)) : IdentKeyword(s.substr(0, n));
      break;
    }
    case Start::kQuote: {
      Result<size_t> len = scanString(s, arena_);
      if (!len.ok()) return err_ = len.status();
      n = *len;
      next.kind = Tok::kString;
      break;
    }
    case Start::kDigit:
      // A digit can start either a duration or a number. Only a positive scanDuration result makes
      // a duration; otherwise the text falls through to number scanning, as a leading '.' does.
      if (int64_t d = scanDuration(s); d > 0) {
        n = static_cast<size_t>(d);
        next.kind = Tok::kDuration;
        break;
      }
      [[fallthrough]];
    case Start::kDot:
      if (!isPositiveNumberPrefix(s)) return err_ = Errorf(arena_, "cannot recognize %q", {s});
      {
        Result<size_t> len = scanPositiveNumber(s, arena_);
        if (!len.ok()) return err_ = len.status();
        n = *len;
      }
      next.kind = Tok::kNumber;
      break;
    case Start::kSymbol:
      // Operators are tried first, so "!=" becomes an operator and only "=", "=~" and "!~" reach
      // the filter-operator scan.
      if (size_t op = scanBinaryOpPrefix(s); op > 0) {
        n = op;
        next.kind = Tok::kOperator;
        next.op = SymbolOp(s.substr(0, n));
      } else if (int tf = scanTagFilterOpPrefix(s); tf > 0) {
        n = static_cast<size_t>(tf);
        next.kind = Tok::kFilterOp;
      } else {
        return err_ = Errorf(arena_, "cannot recognize %q", {s});
      }
      break;
    case Start::kNone:
      return err_ = Errorf(arena_, "cannot recognize %q", {s});
  }
  next.text = std::string_view(p, n);
  tok_ = next;
  // On success the tail moves past exactly n bytes, and the token keeps its view of the input.
  sTail_ = std::string_view(p + n, static_cast<size_t>(end - p) - n);
  return Status();
}

}  // namespace promsplit

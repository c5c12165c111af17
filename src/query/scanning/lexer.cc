#include "query/scanning/lexer.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "base/format.h"
#include "query/scanning/ident.h"
#include "query/scanning/number_scan.h"
#include "query/scanning/string_literal.h"

namespace promsplit {
namespace {

// What the first byte of a token says about it: the batch loop's one jump.
enum class Start : uint8_t {
  kSingle,
  kIdent,
  kQuote,
  kDigit,
  kDot,
  kEquals,  // "=" "==" "=~"
  kBang,    // "!=" "!~"
  kAngle,   // "<" ">" "<=" ">="
  kNone,
  kSpace,
  kComment,
  kEscape,  // a backslash: an escaped identifier, or the escape in one
};

// A single-byte token: its kind, and its operator when it is one.
struct Single {
  Tok kind = Tok::kEnd;
  BinaryOp op = BinaryOp{};
};

struct StartTable {
  Start start[256] = {};
  Single single[256] = {};
  constexpr StartTable() {
    for (int c = 0; c < 256; ++c) {
      start[c] = Start::kNone;
      if (isSpaceChar(static_cast<char>(c))) start[c] = Start::kSpace;
      if (isFirstIdentChar(static_cast<char>(c))) start[c] = Start::kIdent;
      if (isDecimalChar(static_cast<char>(c))) start[c] = Start::kDigit;
    }
    start[static_cast<int>('\\')] = Start::kEscape;
    for (char q : {'"', '\'', '`'}) start[static_cast<int>(q)] = Start::kQuote;
    start[static_cast<int>('.')] = Start::kDot;
    start[static_cast<int>('#')] = Start::kComment;
    // The symbols that may start a token of two bytes; the other
    // operators are single bytes.
    start[static_cast<int>('=')] = Start::kEquals;
    start[static_cast<int>('!')] = Start::kBang;
    start[static_cast<int>('<')] = start[static_cast<int>('>')] = Start::kAngle;
    struct {
      char c;
      Single single;
    } singles[] = {
        {'(', {Tok::kLParen}},
        {')', {Tok::kRParen}},
        {'{', {Tok::kLBrace}},
        {'}', {Tok::kRBrace}},
        {'[', {Tok::kLBracket}},
        {']', {Tok::kRBracket}},
        {',', {Tok::kComma}},
        {'@', {Tok::kAt}},
        {'+', {Tok::kOperator, BinaryOp::kAdd}},
        {'-', {Tok::kOperator, BinaryOp::kSub}},
        {'*', {Tok::kOperator, BinaryOp::kMul}},
        {'/', {Tok::kOperator, BinaryOp::kDiv}},
        {'%', {Tok::kOperator, BinaryOp::kMod}},
        {'^', {Tok::kOperator, BinaryOp::kPow}},
    };
    for (auto [c, one] : singles) {
      start[static_cast<int>(c)] = Start::kSingle;
      single[static_cast<int>(c)] = one;
    }
  }
};
constexpr StartTable kStart;
// A byte read as a single-byte token has a kind of its own; every other
// byte that starts no token is kNone; every entry is one of the starts,
// which the batch loop's jump takes for granted.
static_assert([] {
  int singles = 0;
  for (int c = 0; c < 256; ++c) {
    if (kStart.start[c] == Start::kSingle) {
      if (kStart.single[c].kind == Tok::kEnd) return false;
      ++singles;
    }
  }
  for (Start s : kStart.start) {
    if (s > Start::kEscape) return false;
  }
  return singles == 14 && kStart.start[0] == Start::kNone && kStart.start[0x80] == Start::kNone;
}());

// All that follows a token's text, as the batch loop writes it: in one
// copy, laid out as the members of Token from keyword on.
// Token's padding after word (four bytes where pointers have eight, none
// where they have four), written as zeros: a copy of whole words.
constexpr size_t kTailPadding = sizeof(promsplit::Token) - offsetof(promsplit::Token, word) - 1;
struct NoPadding {};
struct TokenTail {
  const Keyword* keyword = nullptr;
  Tok kind = Tok::kEnd;
  BinaryOp op = BinaryOp{};
  bool plain = false;
  Word word = Word::kNone;
  [[no_unique_address]] std::conditional_t<kTailPadding == 0, NoPadding,
                                           std::array<uint8_t, kTailPadding>>
      padding{};
};
using promsplit::Token;
constexpr size_t kTailAt = offsetof(Token, keyword);
static_assert(sizeof(TokenTail) == sizeof(Token) - kTailAt &&
              offsetof(TokenTail, kind) == offsetof(Token, kind) - kTailAt &&
              offsetof(TokenTail, op) == offsetof(Token, op) - kTailAt &&
              offsetof(TokenTail, plain) == offsetof(Token, plain) - kTailAt &&
              offsetof(TokenTail, word) == offsetof(Token, word) - kTailAt);

inline void SetTail(Token& t, const TokenTail& tail) {
  std::memcpy(reinterpret_cast<unsigned char*>(&t) + kTailAt, &tail, sizeof(tail));
}

// The tail of a plain identifier by 1 + the row of the keyword it spells
// (0 for none).
constexpr auto kIdentTails = [] {
  std::array<TokenTail, kKeywordCount + 1> tails{};
  for (size_t r = 0; r <= kKeywordCount; ++r) {
    tails[r].kind = Tok::kIdent;
    tails[r].plain = true;
    if (r > 0) {
      const Keyword& k = KeywordOfRow(static_cast<int>(r - 1));
      tails[r].keyword = &k;
      tails[r].op = k.op;
      tails[r].word = k.word;
    }
  }
  return tails;
}();
inline const TokenTail& IdentTail(int keywordRow) {
  return kIdentTails[static_cast<size_t>(keywordRow + 1)];
}

// The symbol token at p (before end), whose first byte is told by start
// (kEquals, kBang or kAngle), into t: "<", ">", "<=", ">=", "==", "!=" are
// operators; "=", "=~", "!~" filter operators. False for "!" alone, which
// is nothing. The other operators are single bytes (Start::kSingle). The
// batch loop and single-token scanning both read symbols here.
inline bool scanSymbol(Start start, const char* p, const char* end, promsplit::Token& t) {
  char next = p + 1 < end ? p[1] : '\0';
  TokenTail tail{nullptr, Tok::kOperator};
  size_t n = next == '=' ? 2 : 1;
  if (start == Start::kEquals) {
    if (n == 2) {
      tail.op = BinaryOp::kEq;
    } else {
      tail.kind = Tok::kFilterOp;
      if (next == '~') n = 2;
    }
  } else if (start == Start::kBang) {
    if (n == 2) {
      tail.op = BinaryOp::kNeq;
    } else if (next == '~') {
      tail.kind = Tok::kFilterOp;
      n = 2;
    } else {
      return false;
    }
  } else if (*p == '<') {
    tail.op = n == 2 ? BinaryOp::kLte : BinaryOp::kLt;
  } else {
    tail.op = n == 2 ? BinaryOp::kGte : BinaryOp::kGt;
  }
  t.text = std::string_view(p, n);
  SetTail(t, tail);
  return true;
}

// An identifier's keyword; an escaped identifier is never one.
int IdentKeywordRow(std::string_view t) {
  return std::memchr(t.data(), '\\', t.size()) == nullptr ? LookupKeywordRow(t) : kNoKeywordRow;
}

// The number or duration at p (a decimal digit, before end) when it is
// short and plain: digits, with a fraction or not, and then a unit of time
// or nothing that could go on the token. Its length, with its kind in
// *kind; 0 for any other, which scanOneToken reads.
inline size_t scanShortNumber(const char* p, const char* end, Tok* kind) {
  const char* q = p;
  while (q < end && isDecimalChar(*q)) ++q;
  if (q < end && *q == '.') {
    const char* f = q + 1;
    while (f < end && isDecimalChar(*f)) ++f;
    if (f == q + 1) return 0;
    q = f;
  }
  if (q == end) {
    *kind = Tok::kNumber;
    return static_cast<size_t>(q - p);
  }
  size_t unit = durationUnitLength(q, end);
  if (unit == 0) {
    // An exponent, a base prefix ("0x") or a dot go to the general scan;
    // anything else ends the number.
    if (*q == 'e' || *q == 'E' || *q == '.' || isIdentChar(*q)) return 0;
    *kind = Tok::kNumber;
    return static_cast<size_t>(q - p);
  }
  q += unit;
  // A duration goes on with another part: a digit, or "-" and a digit.
  if (q < end && (isDecimalChar(*q) || *q == '-')) return 0;
  *kind = Tok::kDuration;
  return static_cast<size_t>(q - p);
}

}  // namespace

promsplit::Token ClassifyToken(std::string_view t) {
  promsplit::Token tok{};
  tok.text = t;
  if (t.empty()) return tok;
  if (isPositiveDuration(t)) {
    tok.kind = Tok::kDuration;
  } else if (isPositiveNumberPrefix(t)) {
    tok.kind = Tok::kNumber;
  } else if (isIdentPrefix(t)) {
    SetTail(tok, IdentTail(IdentKeywordRow(t)));
    tok.plain = false;
  } else if (isStringPrefix(t)) {
    tok.kind = Tok::kString;
  }
  return tok;
}

void lexer::Init(std::string_view s) {
  input_ = s;
  inputEnd_ = s.data() + s.size();
  scan_ = s.data();
  // Before the first advance the current token is an empty one at the
  // start, so that the rest of the text is all of it.
  buf_[0] = promsplit::Token{};
  buf_[0].text = std::string_view(s.data(), 0);
  cur_ = reached_ = buf_;
  filled_ = limit_ = buf_ + 1;
  pending_ = err_ = Status();
  // The first batch is scanned now, so that the first advance is the
  // common one.
  Fill();
}

Status lexer::NextSlow() {
  if (!err_.ok()) return err_;
  if (cur_ + 1 == filled_) {
    if (filled_ > buf_ + kCap - kKeep) {
      // Only the last tokens can still be stepped back to; the furthest
      // token reached is the last one. A batch that left its last place
      // free (see Fill) is moved too, so that the next has room for more
      // than one token.
      promsplit::Token* from = filled_ - kKeep;
      std::memmove(buf_, from, kKeep * sizeof(buf_[0]));
      cur_ -= from - buf_;
      filled_ = buf_ + kKeep;
      reached_ = buf_;
    }
    if (pending_.ok()) Fill();
    if (cur_ + 1 == filled_) {
      // A failed scan still counts as a step, to a copy of the current
      // token, so that the Prev the parser makes on its way out lands
      // where it would have; from now on every advance fails.
      *filled_ = *cur_;
      ++filled_;
      ++cur_;
      err_ = pending_;
      limit_ = buf_;
      return err_;
    }
  }
  ++cur_;
  return Status();
}

void lexer::NoHistory() {
  Fatal("lexer.Prev called without history");
}

void lexer::Fill() {
  const char* p = scan_;
  const char* end = inputEnd_;
  promsplit::Token* const first = filled_;
  promsplit::Token* next = first;
  promsplit::Token* const last = buf_ + kCap;
  // The tokens most queries are made of (single bytes, plain identifiers,
  // plain string literals, symbols, short numbers and durations) are
  // scanned here; the rest, and every error, by scanToken.
  // Every step takes at least one byte; only a step that makes a token
  // tests for room after it. A batch starts with room: Init leaves all but
  // one place free, and NextSlow moves the tokens to the front before
  // fewer than kKeep are.
  while (true) {
    // The end of input ends the token stream, as a comment with no line
    // feed does (the rest keeps it).
    if (p == end) [[unlikely]] {
      next->text = std::string_view(p, 0);
      SetTail(*next, TokenTail{nullptr, Tok::kEnd});
      ++next;
      break;
    }
    promsplit::Token& t = *next;
    unsigned char c = static_cast<unsigned char>(*p);
    // One jump on the first byte tells whitespace and comments as well as
    // the kind of the token.
    switch (kStart.start[c]) {
      case Start::kSpace:
        ++p;
        continue;
      case Start::kSingle:
        t.text = std::string_view(p, 1);
        SetTail(t, TokenTail{nullptr, kStart.single[c].kind, kStart.single[c].op});
        ++p;
        goto produced;
      case Start::kIdent: {
        // A backslash right after it is met as the next token's start.
        const char* q = SkipIdentChars(p + 1, end);
        t.text = std::string_view(p, static_cast<size_t>(q - p));
        SetTail(t, IdentTail(LookupKeywordRow(t.text)));
        p = q;
        goto produced;
      }
      case Start::kQuote:
        if (size_t n = plainStringLength(p, end); n > 0) {
          t.text = std::string_view(p, n);
          SetTail(t, TokenTail{nullptr, Tok::kString, BinaryOp{}, true});
          p += n;
          goto produced;
        }
        break;
      case Start::kEquals:
        scanSymbol(Start::kEquals, p, end, t);
        p += t.text.size();
        goto produced;
      case Start::kBang:
        if (!scanSymbol(Start::kBang, p, end, t)) break;  // "!" alone: scanToken's error
        p += t.text.size();
        goto produced;
      case Start::kAngle:
        scanSymbol(Start::kAngle, p, end, t);
        p += t.text.size();
        goto produced;
      case Start::kDigit:
        if (Tok kind; size_t n = scanShortNumber(p, end, &kind)) {
          t.text = std::string_view(p, n);
          SetTail(t, TokenTail{nullptr, kind});
          p += n;
          goto produced;
        }
        break;
      case Start::kComment:
        if (const void* nl = std::memchr(p + 1, '\n', static_cast<size_t>(end - p - 1))) {
          p = static_cast<const char*>(nl) + 1;
          continue;
        }
        t.text = std::string_view(p, 0);
        SetTail(t, TokenTail{nullptr, Tok::kEnd});
        ++next;
        goto done;
      case Start::kEscape:
        // The escape goes on the identifier scanned right before it, which
        // is scanned again, whole, below.
        if (next > first && next[-1].kind == Tok::kIdent &&
            next[-1].text.data() + next[-1].text.size() == p) {
          --next;
          p = next->text.data();
        }
        break;
      case Start::kDot:
      case Start::kNone:
        break;
      default:
        // The table holds nothing else (see kStart): no test of the range
        // before the jump.
        __builtin_unreachable();
    }
    // The rest, and every error.
    if (Status st = scanToken(p, *next); !st.ok()) {
      pending_ = st;
      errTail_ = std::string_view(p, static_cast<size_t>(end - p));
      break;
    }
  produced:
    if (++next == last) break;
  }
  // A full batch may end with an identifier that a backslash goes on
  // with: it is left to the next batch, which scans it whole.
  if (next == last && p < end && *p == '\\' && next - 1 > first && next[-1].kind == Tok::kIdent &&
      next[-1].text.data() + next[-1].text.size() == p) {
    --next;
    p = next->text.data();
  }
done:
  scan_ = p;
  filled_ = limit_ = next;
}

void lexer::DropFirstByte() {
  *cur_ = ClassifyToken(cur_->text.substr(1));
}

std::string_view lexer::Tail() const {
  if (!err_.ok()) return errTail_;
  // Every token's text ends where the rest after it begins: the empty
  // token of the end of input sits where the unscanned rest (a comment)
  // begins, and taking a byte off the front keeps the end.
  std::string_view t = (cur_ > reached_ ? cur_ : reached_)->text;
  const char* at = t.data() + t.size();
  return std::string_view(at, static_cast<size_t>(inputEnd_ - at));
}

std::string lexer::Context() const {
  std::string_view tail = Tail();
  std::string s;
  s.reserve(Token().size() + tail.size());
  s += Token();
  s += tail;
  return s;
}

size_t lexer::StopOffset() const {
  // A failed scan leaves the failing text at the start of the tail.
  // Otherwise the token is a view of the input; after Prev it need not sit
  // right before the tail, so its own place is taken. The end of input has
  // no place of its own: it is where the unscanned rest (a comment) begins.
  const char* at = Tail().data();
  if (err_.ok() && !Token().empty()) at = Token().data();
  if (at == nullptr) return 0;
  return static_cast<size_t>(at - input_.data());
}

Status scanOneToken(std::string_view s, Arena& arena, promsplit::Token* t) {
  size_t n = 0;
  promsplit::Token next{};
  unsigned char c = s.empty() ? 0 : static_cast<unsigned char>(s[0]);
  Start start = s.empty() ? Start::kNone : kStart.start[c];
  switch (start) {
    case Start::kIdent:
    case Start::kEscape:
      n = scanIdent(s);
      SetTail(next, IdentTail(IdentKeywordRow(s.substr(0, n))));
      next.plain = std::memchr(s.data(), '\\', n) == nullptr;
      break;
    case Start::kSingle:
      n = 1;
      next.kind = kStart.single[c].kind;
      next.op = kStart.single[c].op;
      break;
    case Start::kQuote: {
      Result<size_t> len = scanString(s, arena, &next.plain);
      if (!len.ok()) return len.status();
      n = *len;
      next.kind = Tok::kString;
      break;
    }
    case Start::kDigit:
      if (int64_t d = scanDuration(s); d > 0) {
        n = static_cast<size_t>(d);
        next.kind = Tok::kDuration;
        break;
      }
      [[fallthrough]];
    case Start::kDot:
      if (!isPositiveNumberPrefix(s)) return Errorf(arena, "cannot recognize %q", {s});
      {
        Result<size_t> len = scanPositiveNumber(s, arena);
        if (!len.ok()) return len.status();
        n = *len;
      }
      next.kind = Tok::kNumber;
      break;
    case Start::kEquals:
    case Start::kBang:
    case Start::kAngle:
      if (!scanSymbol(start, s.data(), s.data() + s.size(), next)) {
        return Errorf(arena, "cannot recognize %q", {s});
      }
      n = next.text.size();
      break;
    case Start::kNone:
    case Start::kSpace:    // the caller skips these
    case Start::kComment:  // and these
      return Errorf(arena, "cannot recognize %q", {s});
  }
  next.text = s.substr(0, n);
  *t = next;
  return Status();
}

Status lexer::scanToken(const char*& p, promsplit::Token& t) {
  PS_RETURN_IF_ERROR(scanOneToken({p, static_cast<size_t>(inputEnd_ - p)}, arena_, &t));
  p += t.text.size();
  return Status();
}

}  // namespace promsplit

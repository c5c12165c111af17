// The token scanner: a pull scanner over one query text.
//
// Each token is scanned and classified once: its text (a view of the query
// text, which must outlive the lexer; the empty text is the end of input),
// its kind, and for an identifier the keyword it spells. Next advances,
// Prev steps back one token (to undo the parser's own look-ahead); the
// first scanning error sticks.
#ifndef PROMSPLIT_QUERY_SCANNING_LEXER_H_
#define PROMSPLIT_QUERY_SCANNING_LEXER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/arena.h"
#include "base/status.h"
#include "query/scanning/keywords.h"
#include "query/tree/binary_op.h"

namespace promsplit {

enum class Tok : uint8_t {
  kEnd,       // the end of input
  kIdent,     // identifiers, keywords and word operators among them
  kNumber,    // a positive number
  kDuration,  // a positive duration
  kString,    // a string literal with its quotes
  kOperator,  // + - * / % ^ == != < > <= >=
  kFilterOp,  // = =~ !~ (!= is an operator)
  kLParen,
  kRParen,
  kLBrace,
  kRBrace,
  kLBracket,
  kRBracket,
  kComma,
  kAt,
};

struct Token {
  std::string_view text;
  const Keyword* keyword;  // kIdent: the keyword it spells, or null
  Tok kind;
  BinaryOp op;  // kOperator, and kIdent when it spells a word operator
  // kIdent: no escape, so the name is the text itself, and is written back
  // as it stands. kString: the value is the text between the quotes, and
  // is written quoted as it stands (see plainStringLength).
  bool plain;
  // kIdent: the keyword's word, or Word::kNone; beside the keyword, so that
  // a test of it is one load.
  Word word;

  // The operator a token stands for in operator position: a symbol, or a
  // word operator spelled by an identifier; null for anything else.
  const BinaryOpInfo* binaryOp() const {
    if (kind == Tok::kOperator || word == Word::kOperator) return &binaryOpRow(op);
    return nullptr;
  }
  bool is(Word w) const { return word == w; }
  bool is(BinaryOp o) const { return kind == Tok::kOperator && op == o; }
};

class lexer {
 public:
  explicit lexer(Arena& arena) : arena_(arena) {}
  // It points into itself.
  lexer(const lexer&) = delete;
  lexer& operator=(const lexer&) = delete;

  void Init(std::string_view s);

  Status Next() {
    if (cur_ + 1 < limit_) {
      ++cur_;
      return Status();
    }
    return NextSlow();
  }
  void Prev() {
    if (cur_ == buf_) NoHistory();
    if (cur_ > reached_) reached_ = cur_;
    --cur_;
  }

  // The current token followed by the unscanned rest of the text: what
  // error messages show as the place where parsing stopped.
  std::string Context() const;
  // Where parsing stands, as a byte offset into the text given to Init:
  // the start of the current token or, after a scanning error, of the text
  // that could not be scanned. Parse reports it with its errors.
  size_t StopOffset() const;

  // The window-and-step grammar takes a ":" off the front of the current
  // token ("[5m:1m]" scans "5m" and ":1m"); what is left is classified
  // anew.
  void DropFirstByte();

  // Where the token before the current one ends: after a construct is
  // read, the end of its text (see Origins).
  const char* PrevEnd() const {
    std::string_view t = cur_[-1].text;
    return t.data() + t.size();
  }

  // The current token.
  std::string_view Token() const { return cur_->text; }
  const promsplit::Token& tok() const { return *cur_; }
  Tok kind() const { return cur_->kind; }

 private:
  Status NextSlow();
  [[noreturn]] static void NoHistory();
  // Scans tokens into buf_ after the last one, as many as fit, up to the
  // end of input or a scanning error.
  void Fill();
  // Scans into t, with scanOneToken, the token at p (past whitespace and
  // comments) that Fill leaves to it: an escaped identifier, a literal that
  // is not plain, a number or a duration; moves p past it, or returns the
  // error with p at the text that could not be scanned.
  Status scanToken(const char*& p, promsplit::Token& t);
  // The text after the furthest token the parser has reached: the rest
  // that the messages show.
  std::string_view Tail() const;

  // Tokens are scanned ahead in batches, each in one tight loop, so that
  // an advance is an increment. The parser steps back a few tokens at a
  // time at most, so a batch keeps the last kKeep tokens of the one before
  // it; the token stream itself is never stored.
  static constexpr size_t kCap = 64;
  static constexpr size_t kKeep = 8;

  Arena& arena_;
  // Only [0, filled_) is ever read, so the slots are left unset: a lexer
  // is made for every parse.
  union {
    promsplit::Token buf_[kCap];
  };
  // The current token is read through a pointer rather than an index, so
  // that each of the parser's many reads is one load.
  promsplit::Token* cur_ = buf_;      // the current token
  promsplit::Token* filled_ = buf_;   // past the tokens scanned into buf_
  promsplit::Token* limit_ = buf_;    // filled_, or buf_ once an error is met
  promsplit::Token* reached_ = buf_;  // the furthest cur_ left by a Prev
  const char* scan_ = nullptr;        // where the next scan starts
  const char* inputEnd_ = nullptr;
  std::string_view input_;
  // A scanning error ahead of the parser, at buf_[filled_], which becomes
  // err_ when the parser advances to it; errTail_ is the text it names.
  Status pending_;
  std::string_view errTail_;
  Status err_;
};

// The kind and keyword of a token's text, as the scanner gives them.
promsplit::Token ClassifyToken(std::string_view text);

// Single-token scanning: the token at the start of s, which starts past
// any whitespace and comment, into *t (all of it, text included); or the
// error of the text that cannot be scanned, leaving *t as it was. The
// lexer's batch loop reads the common tokens itself and leaves the others
// to it; both read every token alike (see query/path_agreement.h).
Status scanOneToken(std::string_view s, Arena& arena, promsplit::Token* t);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_SCANNING_LEXER_H_

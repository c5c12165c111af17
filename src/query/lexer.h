// The token scanner: a pull scanner over one query text.
//
// Each token is scanned and classified once: its text (a view of the query
// text, which must outlive the lexer; the empty text is the end of input),
// its kind, and for an identifier the keyword it spells. Next advances,
// Prev steps back one token (to undo the parser's own look-ahead); the
// first scanning error sticks.
#ifndef PROMSPLIT_QUERY_LEXER_H_
#define PROMSPLIT_QUERY_LEXER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/arena.h"
#include "base/status.h"
#include "query/binary_op.h"
#include "query/keywords.h"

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
  Tok kind = Tok::kEnd;
  BinaryOp op = BinaryOp::kAdd;      // kOperator
  const Keyword* keyword = nullptr;  // kIdent: the keyword it spells, or null

  // The operator a token stands for in operator position: a symbol, or a
  // word operator spelled by an identifier; null for anything else.
  const BinaryOpInfo* binaryOp() const {
    if (kind == Tok::kOperator) return &binaryOpRow(op);
    if (keyword != nullptr && keyword->word == Word::kOperator) return &binaryOpRow(keyword->op);
    return nullptr;
  }
  bool is(Word w) const { return keyword != nullptr && keyword->word == w; }
  bool is(BinaryOp o) const { return kind == Tok::kOperator && op == o; }
};

class lexer {
 public:
  explicit lexer(Arena& arena) : arena_(arena) {}

  void Init(std::string_view s);
  Status Next();
  void Prev();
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

  // The current token.
  std::string_view Token() const { return tok_.text; }
  const promsplit::Token& tok() const { return tok_; }
  Tok kind() const { return tok_.kind; }

 private:
  // Scans one token from sTail_ into tok_, or stores the error in err_.
  Status scanToken();

  // The parser steps back at most two tokens at a time, so a short ring of
  // history is enough; the token stream itself is never stored.
  static constexpr size_t kHistory = 8;

  Arena& arena_;
  promsplit::Token tok_;
  promsplit::Token prevTokens_[kHistory];
  size_t prevCount_ = 0;  // total pushes minus pops
  promsplit::Token nextTokens_[kHistory];
  size_t nextCount_ = 0;
  std::string_view input_;
  std::string_view sTail_;
  Status err_;
};

// The kind and keyword of a token's text, as the scanner gives them.
promsplit::Token ClassifyToken(std::string_view text);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_LEXER_H_

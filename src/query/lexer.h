// The token scanner: a pull scanner over one query text.
//
// Tokens are views of the query text, which must outlive the lexer. The
// empty token is the end of input. Next advances, Prev steps back one token
// (to undo the parser's own look-ahead); the first scanning error sticks.
#ifndef PROMSPLIT_QUERY_LEXER_H_
#define PROMSPLIT_QUERY_LEXER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/arena.h"
#include "base/status.h"

namespace promsplit {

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

  // The current token. The window-and-step grammar may trim it in place.
  std::string_view Token;

 private:
  // Scans one token from sTail_ into Token, or stores the error in err_.
  Status scanToken();

  // The parser steps back at most two tokens at a time, so a short ring of
  // history is enough; the token stream itself is never stored.
  static constexpr size_t kHistory = 8;

  Arena& arena_;
  std::string_view prevTokens_[kHistory];
  size_t prevCount_ = 0;  // total pushes minus pops
  std::string_view nextTokens_[kHistory];
  size_t nextCount_ = 0;
  std::string_view input_;
  std::string_view sTail_;
  Status err_;
};

inline bool isEOF(std::string_view token) {
  return token.empty();
}

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_LEXER_H_

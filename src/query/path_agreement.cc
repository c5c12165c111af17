/*
 * Reads a text's tokens in two ways, through the lexer's Next and through scanOneToken at each
 * position, and reports where the two readings first part. Tokens are compared by where their text
 * lies in s, so both streams must be read from the same string_view.
 */
#include "query/path_agreement.h"

#include "query/scanning/ident.h"

namespace promsplit {

// The kEnd token is kept, so a reading that stops early or late shows as a different count.
TokenStream TokensFromLexer(std::string_view s, Arena& arena) {
  TokenStream out;
  lexer lex(arena);
  lex.Init(s);
  while (true) {
    if (Status st = lex.Next(); !st.ok()) {
      out.error = std::string(st.message());
      out.errorOffset = lex.StopOffset();
      return out;
    }
    out.tokens.push_back(lex.tok());
    if (lex.kind() == Tok::kEnd) return out;
  }
}

TokenStream TokensOneByOne(std::string_view s, Arena& arena) {
  TokenStream out;
  size_t i = 0;
  while (true) {
    while (i < s.size() && isSpaceChar(s[i])) ++i;
    // A comment runs to the end of its line; one without a line feed ends
    // the input there.
    bool endsInComment = false;
    // A comment with no line feed ends the input, so the end token sits at the '#'.
    if (i < s.size() && s[i] == '#') {
      size_t nl = s.find('\n', i + 1);
      if (nl != std::string_view::npos) {
        i = nl + 1;
        continue;
      }
      endsInComment = true;
    }
    if (i == s.size() || endsInComment) {
      Token end{};
      // An empty view at i keeps the end token's address inside s, which Same compares and
      // Describe turns into an offset.
      end.text = s.substr(i, 0);
      end.kind = Tok::kEnd;
      out.tokens.push_back(end);
      return out;
    }
    Token t{};
    if (Status st = scanOneToken(s.substr(i), arena, &t); !st.ok()) {
      out.error = std::string(st.message());
      // The offset is where the failing token starts.
      out.errorOffset = i;
      return out;
    }
    out.tokens.push_back(t);
    i += t.text.size();
  }
}

namespace {

std::string Describe(std::string_view s, const Token& t) {
  return "token at " + std::to_string(t.text.data() - s.data()) + " \"" + std::string(t.text) +
         "\" of kind " + std::to_string(static_cast<int>(t.kind)) + (t.plain ? ", plain" : "") +
         (t.keyword != nullptr ? ", a keyword" : "") +
         (t.kind == Tok::kOperator ? ", operator " + std::to_string(static_cast<int>(t.op)) : "");
}

// Texts are compared by address and length, not content: equal words at different places differ.
bool Same(const Token& a, const Token& b) {
  return a.text.data() == b.text.data() && a.text.size() == b.text.size() && a.kind == b.kind &&
         a.plain == b.plain && a.keyword == b.keyword && (a.kind != Tok::kOperator || a.op == b.op);
}

}  // namespace

std::string DifferenceOfTokenStreams(std::string_view s, const TokenStream& a,
                                     const TokenStream& b) {
  for (size_t i = 0; i < a.tokens.size() && i < b.tokens.size(); ++i) {
    if (!Same(a.tokens[i], b.tokens[i])) {
      return Describe(s, a.tokens[i]) + " | " + Describe(s, b.tokens[i]);
    }
  }
  // Reached only when one stream is a prefix of the other.
  if (a.tokens.size() != b.tokens.size()) {
    return std::to_string(a.tokens.size()) + " tokens | " + std::to_string(b.tokens.size());
  }
  // Equal tokens can still end in different messages or at different offsets.
  if (a.error != b.error || a.errorOffset != b.errorOffset) {
    return "error at " + std::to_string(a.errorOffset) + " \"" + a.error + "\" | at " +
           std::to_string(b.errorOffset) + " \"" + b.error + "\"";
  }
  return {};
}

}  // namespace promsplit

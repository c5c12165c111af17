// The recursive-descent grammar. Every routine works on the lexer's current
// token: on entry it is the first token of the construct, on success the
// first token after it. On failure a routine returns its message at once
// and the parse ends; nothing is retried.
#ifndef PROMSPLIT_QUERY_GRAMMAR_PARSER_H_
#define PROMSPLIT_QUERY_GRAMMAR_PARSER_H_

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "base/format.h"
#include "base/scratch_stack.h"
#include "base/stack_guard.h"
#include "base/status.h"
#include "query/scanning/ident.h"
#include "query/scanning/lexer.h"
#include "query/tree/ast.h"
#include "query/tree/origins.h"
#include "query/tree/shared_selectors.h"

namespace promsplit {

// How deep the grammar may nest (parentheses, unary signs, calls, WITH
// blocks, chains of "^"). Deeper input fails with kTooDeepMessage instead of
// exhausting the call stack in this or any later pass over the tree.
inline constexpr int kMaxNestingDepth = 1000;
inline constexpr std::string_view kTooDeepMessage = "query is nested deeper than %d levels";

// The longest right edge of an operator chain that a direct parse builds
// (only "^" chains grow it beyond the six levels of priority).
inline constexpr size_t kDirectRightEdge = 32;

// One operation on the right edge of the operator chain that the parser is
// building, with the highest priority from the chain's root down to it.
struct SpineEntry {
  BinaryOpExpr* node;
  int maxPriority;
};

// In a direct parse, a check that WITH expansion would have made: a string
// literal that does not decode (failure set), or a regexp filter to check.
// Expansion makes them in the order of the query, and so are they kept.
struct DeferredCheck {
  Status failure;
  LabelFilter filter;
};

class parser {
 public:
  // stack guards the calling thread's stack (see NestingGuard). A direct
  // parse builds the final tree at once, with no node for parentheses and
  // every string decoded, for a query that has no WITH block and names no
  // template: at a construct that needs expansion it gives up
  // (bailedOut()), and the query is parsed again for expansion.
  parser(Arena& arena, StackGuard stack, bool direct = false)
      : lex(arena), arena(arena), checks(arena), stack_(stack), direct_(direct) {}

  Result<Expr*> parseExpr();
  Result<Expr*> parseSingleExpr();
  Result<Expr*> parseOperand();
  Result<Expr*> parseRecordedOperand();
  Result<Expr*> parseSingleExprWithoutRollupSuffix();
  Result<Expr*> parseParensExpr();

  Result<Expr*> parseIdentExpr();
  Result<FuncExpr*> parseFuncExpr();
  Result<AggrFuncExpr*> parseAggrFuncExpr();
  Result<const ModifierExpr*> parseModifierExpr();
  // dropRepeats: a name that repeats one before it is left out (see
  // repeatsAny).
  Status parseIdentList(Span<std::string_view>* names, bool* present, bool dropRepeats = false,
                        bool* plain = nullptr);
  Result<Span<Expr*>> parseArgListExpr();

  Result<MetricExpr*> parseMetricExpr();
  Status parseLabelFilterExpr(labelFilterExpr* lfe, bool* bare);
  Result<Expr*> parseRollupExpr(Expr* e);
  Status parseWindowAndStep(RollupExpr* re);
  Result<Expr*> parseAtExpr();
  Result<DurationExpr*> parseOffset();

  Result<NumberExpr*> parsePositiveNumberExpr();
  Result<DurationExpr*> parsePositiveDuration();
  Result<DurationExpr*> parseDuration();
  Result<StringExpr*> parseStringExpr();
  // The value of a string expression in a direct parse: its literals
  // decoded and joined. An identifier names a template, which only
  // expansion knows. A literal that does not decode fails the query only
  // if the query parses, and only if no check before it failed: that is
  // deferred. *plain tells whether every literal was plain, and so the
  // value is.
  //
  // Most values are one plain literal: the text between its quotes, read
  // here in the caller's code.
  Result<std::string_view> parseStringValue(bool* plain) {
    if (const Token& t = lex.tok(); t.kind == Tok::kString && t.plain) {
      std::string_view value = plainStringValue(t);
      PS_RETURN_IF_ERROR(lex.Next());
      if (!lex.tok().is(BinaryOp::kAdd)) {
        *plain = true;
        return value;
      }
      lex.Prev();
    }
    return parseJoinedStringValue(plain);
  }
  // What parseStringValue leaves past its common case: the general string
  // expression, kept apart so that the common case stays small.
  [[gnu::noinline]] Result<std::string_view> parseJoinedStringValue(bool* plain);
  // The value of a plain literal: the text between its quotes (a string
  // token holds both).
  static std::string_view plainStringValue(const Token& t) {
    return std::string_view(t.text.data() + 1, t.text.size() - 2);
  }

  Result<withExpr*> parseWithExpr();
  Result<withArgExpr*> parseWithArgExpr();

  bool bailedOut() const { return bailedOut_; }

  lexer lex;
  Arena& arena;
  SpanBuilder<DeferredCheck> checks;  // of a direct parse
  // Whether folding constants may change the tree of a direct parse: some
  // operator stands between two literals (one it folds to a literal may
  // then fold further). Most queries have none, and skip the pass.
  bool foldable = false;
  // Told where the nodes come from, when set (see Origins).
  Origins* origins = nullptr;

 private:
  friend class NestingGuard;

  Expr* balanceBinaryOp(Expr* root, BinaryOpExpr* node, size_t spineBase);
  void pushRightSpine(Expr* e, size_t spineBase);
  Result<BinaryOpExpr*> parseBinaryOpModifiers(const BinaryOpInfo& op);

  Status Err(std::string_view fmt, std::initializer_list<FmtArg> args) {
    return Errorf(arena, fmt, args);
  }

  // The verbs of the productions. fmt is the whole message of a mismatch;
  // its %q is the token found.
  // check: the current token must be such that ok holds.
  Status check(bool ok, std::string_view fmt) { return ok ? Status() : Err(fmt, {lex.Token()}); }
  // expect: the current token must be of kind.
  Status expect(Tok kind, std::string_view fmt) { return check(lex.kind() == kind, fmt); }
  // list: open [item {"," item} [","]] close, entered at open and left at
  // close; item parses one element from its first token.
  template <class Item>
  Status parseList(Tok close, std::string_view fmt, Item item) {
    while (true) {
      PS_RETURN_IF_ERROR(lex.Next());
      if (lex.kind() == close) return Status();
      PS_RETURN_IF_ERROR(item());
      if (lex.kind() == Tok::kComma) continue;
      if (lex.kind() == close) return Status();
      return Err(fmt, {lex.Token()});
    }
  }
  std::string_view Name(const Token& token) {
    return token.plain ? token.text : unescapeIdent(token.text, arena);
  }

  // One entry per binary operation on the right edge of each chain being
  // built, root first; nested chains stack above their enclosing one. The
  // entries' maxPriority lets balanceBinaryOp find its place by binary
  // search instead of walking the edge.
  ScratchStack<SpineEntry, 16> spine_;
  SharedSelectors selectors_;  // of a direct parse without origins
  StackGuard stack_;
  int depth_ = 0;
  bool direct_;
  bool bailedOut_ = false;

  template <class Each>
  Status scanStringExpr(Each each);

  // A direct parse met what needs expansion: it ends here, with a message
  // that nobody sees.
  Status bailOut() {
    bailedOut_ = true;
    return Err("a direct parse bailed out", {});
  }
};

// Counts one level of nesting for as long as it lives.
class NestingGuard {
 public:
  NestingGuard(parser& p, int levels = 1) : p_(p), levels_(levels) { p_.depth_ += levels; }
  ~NestingGuard() { p_.depth_ -= levels_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  Status Check() {
    if (p_.depth_ > kMaxNestingDepth) return p_.Err(kTooDeepMessage, {kMaxNestingDepth});
    if (p_.stack_.Exhausted()) return p_.Err(kStackExhaustedMessage, {});
    return Status();
  }

 private:
  parser& p_;
  int levels_;
};

Status checkDuplicateWithArgNames(Span<withArgExpr*> was, Arena& arena);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_GRAMMAR_PARSER_H_

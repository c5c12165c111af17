// Expressions: chains of operands and binary operators, and the operand
// forms that stand without a name in front.
#include <algorithm>

#include "query/grammar/parser.h"
#include "query/scanning/ident.h"
#include "query/scanning/keywords.h"
#include "query/scanning/number_scan.h"
#include "query/scanning/string_literal.h"
#include "query/tree/binary_op.h"

namespace promsplit {

// parseExpr: singleExpr {binaryOp [bool] [groupModifier [joinModifier]] singleExpr}
namespace {

bool isLiteral(const Expr* e) {
  return Is<NumberExpr>(e) || Is<StringExpr>(e);
}

}  // namespace

Result<Expr*> parser::parseExpr() {
  PS_ASSIGN_OR_RETURN(Expr * e, parseSingleExpr());
  // Most expressions (call arguments, what parentheses hold) are one
  // operand.
  if (lex.tok().binaryOp() == nullptr) return e;
  const size_t base = spine_.size();
  struct Truncate {
    ScratchStack<SpineEntry, 16>& v;
    size_t n;
    ~Truncate() { v.truncate(n); }
  } truncate{spine_, base};
  pushRightSpine(e, base);

  // The operand before the operator; balancing leaves it the left operand
  // of the operation, when it is one of its own.
  Expr* before = e;
  while (true) {
    const BinaryOpInfo* op = lex.tok().binaryOp();
    if (op == nullptr) {
      if (origins != nullptr) [[unlikely]] {
        origins->Chain(e);
      }
      return e;
    }
    PS_RETURN_IF_ERROR(lex.Next());
    PS_ASSIGN_OR_RETURN(BinaryOpExpr * be, parseBinaryOpModifiers(*op));
    be->Op = op->id;
    Expr* right;
    {
      // The operand lands somewhere on the chain's right edge, so the
      // edge counts as nesting for everything inside it.
      NestingGuard guard(*this, static_cast<int>(spine_.size() - base));
      PS_RETURN_IF_ERROR(guard.Check());
      PS_ASSIGN_OR_RETURN(right, parseSingleExpr());
    }
    be->SetRight(right);
    if (isLiteral(before) && isLiteral(right)) foldable = true;
    before = right;
    e = balanceBinaryOp(e, be, base);
    // A long right edge ("2^2^2^...") nests the tree as deep without nesting
    // the parse: the passes after a direct parse walk it recursively and
    // have no stack guard of their own, while expansion does.
    if (direct_ && spine_.size() - base > kDirectRightEdge) return bailOut();
  }
}

// modifiers: [bool] [(on|ignoring) identList [(group_left|group_right) [identList]]]
//
// The operation's node is made once they are read, of the size they need.
Result<BinaryOpExpr*> parser::parseBinaryOpModifiers(const BinaryOpInfo& op) {
  bool isBool = false;
  if (lex.tok().is(Word::kBool)) {
    if (!op.isComparison()) return Err("bool modifier cannot be applied to %q", {op.name});
    isBool = true;
    PS_RETURN_IF_ERROR(lex.Next());
  }
  const ModifierExpr* group = &kNoModifier;
  const ModifierExpr* join = &kNoModifier;
  if (lex.tok().keyword != nullptr && lex.tok().keyword->isGroupModifier()) {
    PS_ASSIGN_OR_RETURN(group, parseModifierExpr());
    if (lex.tok().keyword != nullptr && lex.tok().keyword->isJoinModifier()) {
      if (op.isLogicalSet()) {
        return Err("modifier %q cannot be applied to %q", {lex.Token(), op.name});
      }
      PS_ASSIGN_OR_RETURN(join, parseModifierExpr());
    }
  }
  BinaryOpExpr* be = NewBinaryOp(arena, group, join);
  be->Bool = isBool;
  return be;
}

void parser::pushRightSpine(Expr* e, size_t spineBase) {
  int maxPriority = spine_.size() > spineBase ? spine_.back().maxPriority : INT32_MIN;
  for (auto* be = As<BinaryOpExpr>(e); be != nullptr && !be->grouped;
       be = As<BinaryOpExpr>(be->Right())) {
    maxPriority = std::max(maxPriority, binaryOpRow(be->Op).priority);
    spine_.push({be, maxPriority});
  }
}

// balanceBinaryOp: the new operation is pushed down the right edge of the
// tree until it meets an operation that binds at least as tightly (for the
// right-associative "^", strictly more tightly). The edge is kept in
// spine_, so the place is found without walking it.
Expr* parser::balanceBinaryOp(Expr* root, BinaryOpExpr* node, size_t spineBase) {
  const SpineEntry* first = spine_.data() + spineBase;
  const SpineEntry* stop = spine_.data() + spine_.size();
  const BinaryOpInfo& op = binaryOpRow(node->Op);
  if (!op.rightAssociative) {
    // "^" binds tightest and associates to the right, so it always goes to
    // the bottom; any other operator stops at the first operation on the
    // edge whose priority is at least its own.
    int p = op.priority;
    stop =
        std::partition_point(first, stop, [p](const SpineEntry& s) { return s.maxPriority < p; });
  }
  size_t i = static_cast<size_t>(stop - first);
  Expr* newRoot = root;
  if (i == 0) {
    node->SetLeft(root);
    newRoot = node;
  } else {
    BinaryOpExpr* parent = spine_[spineBase + i - 1].node;
    node->SetLeft(parent->Right());
    parent->SetRight(node);
  }
  spine_.truncate(spineBase + i);
  pushRightSpine(node, spineBase);
  return newRoot;
}

// singleExpr: withExpr | singleExprWithoutRollupSuffix [rollupSuffix]
Result<Expr*> parser::parseOperand() {
  NestingGuard guard(*this);
  PS_RETURN_IF_ERROR(guard.Check());
  if (lex.tok().is(Word::kWith)) {
    // "with" opens a block only before "(": a series may be named with.
    // A scanning error met here stays in the lexer for the next advance.
    bool advanced = lex.Next().ok();
    Tok next = lex.kind();
    lex.Prev();
    if (advanced && next == Tok::kLParen) {
      if (direct_) return bailOut();
      PS_ASSIGN_OR_RETURN(withExpr * we, parseWithExpr());
      return static_cast<Expr*>(we);
    }
  }
  PS_ASSIGN_OR_RETURN(Expr * e, parseSingleExprWithoutRollupSuffix());
  Tok t = lex.kind();
  if (t == Tok::kLBracket || t == Tok::kAt || lex.tok().is(Word::kOffset)) {
    return parseRollupExpr(e);
  }
  return e;
}

// Every operand comes through here: the hook of Origins.
Result<Expr*> parser::parseSingleExpr() {
  if (origins != nullptr) [[unlikely]] {
    return parseRecordedOperand();
  }
  return parseOperand();
}

[[gnu::cold]] Result<Expr*> parser::parseRecordedOperand() {
  const char* begin = lex.Token().data();
  size_t firstCheck = checks.size();
  Result<Expr*> e = parseOperand();
  if (!e.ok()) return e;
  origins->Operand(*e, begin, lex.PrevEnd());
  // A check the operand deferred that no label filter placed (a string
  // literal that does not decode) is the operand's.
  origins->PlaceChecks(firstCheck, checks.size(), origins->SpanOf(begin, lex.PrevEnd()));
  return e;
}

Result<Expr*> parser::parseSingleExprWithoutRollupSuffix() {
  const Token& t = lex.tok();
  switch (t.kind) {
    case Tok::kDuration: {
      PS_ASSIGN_OR_RETURN(DurationExpr * de, parsePositiveDuration());
      return static_cast<Expr*>(de);
    }
    case Tok::kString: {
      PS_ASSIGN_OR_RETURN(StringExpr * se, parseStringExpr());
      return static_cast<Expr*>(se);
    }
    case Tok::kNumber: {
      PS_ASSIGN_OR_RETURN(NumberExpr * ne, parsePositiveNumberExpr());
      return static_cast<Expr*>(ne);
    }
    case Tok::kIdent:
      if (t.keyword != nullptr && t.keyword->isInfOrNaN()) {
        PS_ASSIGN_OR_RETURN(NumberExpr * ne, parsePositiveNumberExpr());
        return static_cast<Expr*>(ne);
      }
      return parseIdentExpr();
    case Tok::kLParen:
      return parseParensExpr();
    case Tok::kLBrace: {
      PS_ASSIGN_OR_RETURN(MetricExpr * me, parseMetricExpr());
      return static_cast<Expr*>(me);
    }
    default:
      break;
  }
  if (t.is(BinaryOp::kSub)) {
    // Unary minus is a subtraction from zero.
    PS_RETURN_IF_ERROR(lex.Next());
    PS_ASSIGN_OR_RETURN(Expr * operand, parseSingleExpr());
    BinaryOpExpr* be = NewBinaryOp(arena);
    be->Op = BinaryOp::kSub;
    be->SetLeft(arena.New<NumberExpr>(0.0));
    be->SetRight(operand);
    if (isLiteral(operand)) foldable = true;
    return static_cast<Expr*>(be);
  }
  if (t.is(BinaryOp::kAdd)) {
    PS_RETURN_IF_ERROR(lex.Next());
    return parseSingleExpr();
  }
  return Err("singleExpr: unexpected token %q; want \"(\", \"{\", \"-\", \"+\"", {t.text});
}

// parensExpr: "(" [expr {"," expr} [","]] ")"
//
// A direct parse gives what the parentheses stand for in the final tree:
// the one element itself, or a call with no name for the list.
Result<Expr*> parser::parseParensExpr() {
  PS_RETURN_IF_ERROR(expect(Tok::kLParen, "parensExpr: unexpected token %q; want \"(\""));
  SpanBuilder<Expr*> items(arena);
  PS_RETURN_IF_ERROR(parseList(Tok::kRParen, "parensExpr: unexpected token %q; want \",\" or \")\"",
                               [&]() -> Status {
                                 PS_ASSIGN_OR_RETURN(Expr * e, parseExpr());
                                 items.push_back(e);
                                 return Status();
                               }));
  PS_RETURN_IF_ERROR(lex.Next());
  if (direct_) {
    if (items.size() == 1) {
      if (auto* be = As<BinaryOpExpr>(items[0])) be->grouped = true;
      return items[0];
    }
    auto* fe = arena.New<FuncExpr>();
    fe->Args = items.Finish();
    return static_cast<Expr*>(fe);
  }
  auto* pe = arena.New<parensExpr>();
  pe->Items = items.Finish();
  return static_cast<Expr*>(pe);
}

}  // namespace promsplit

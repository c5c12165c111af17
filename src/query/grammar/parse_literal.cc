// Literal operands: numbers, durations and string expressions.
#include <double-conversion/string-to-double.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/ascii.h"
#include "query/grammar/parser.h"
#include "query/scanning/ident.h"
#include "query/scanning/keywords.h"
#include "query/scanning/number_scan.h"
#include "query/scanning/string_literal.h"

namespace promsplit {
namespace {

// Most number tokens are short decimals ("5", "0.99", "100"). With at most
// 15 digits and no exponent, the value is the digits read as an integer
// divided by a power of ten; both are exact in a double, so the quotient
// is rounded once, as reading the decimal rounds it. False for any other
// token.
bool ParseShortDecimal(std::string_view t, double* v) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  uint64_t m = 0;
  size_t whole = 0, fraction = 0;
  bool dot = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      m = m * 10 + static_cast<uint64_t>(c - '0');
      ++(dot ? fraction : whole);
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  if (whole == 0 || (dot && fraction == 0) || whole + fraction > 15) return false;
  *v = static_cast<double>(m) / kPow10[fraction];
  return true;
}

// Converts a decimal number token. Returns the failure reason, or empty.
// Reading rounds to nearest, ties to even; a value too small for a double
// becomes a subnormal or zero, one too large fails. The converter is the
// same on every target: the WebAssembly C++ library has no floating-point
// from_chars.
std::string_view ParseDecimal(std::string_view t, double* v) {
  if (ParseShortDecimal(t, v)) return {};
  if (t.size() == 3 && (EqualsLower(t, "inf") || EqualsLower(t, "nan"))) {
    *v = EqualsLower(t, "inf") ? std::numeric_limits<double>::infinity()
                               : std::numeric_limits<double>::quiet_NaN();
    return {};
  }
  // The converter takes an int length; no real query holds a number token
  // of 2 GiB, and refusing one is better than reading a prefix of it.
  if (t.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return "value out of range";
  }
  static const double_conversion::StringToDoubleConverter converter(
      double_conversion::StringToDoubleConverter::ALLOW_TRAILING_JUNK, 0.0,
      std::numeric_limits<double>::quiet_NaN(), nullptr, nullptr);
  int length = static_cast<int>(t.size()), read = 0;
  double d = converter.StringToDouble(t.data(), length, &read);
  if (read == 0) return "invalid syntax";
  if (std::isinf(d)) return "value out of range";
  if (read != length) return "invalid syntax";
  *v = d;
  return {};
}

// Converts an integer with a base prefix: 0x, 0o, 0b, or 0 before a digit
// (octal). Returns the failure reason, or empty.
std::string_view ParsePrefixedInteger(std::string_view t, double* v) {
  int base = 8;
  std::string_view digits = t.substr(1);
  if (!digits.empty()) {
    switch (ToLowerAscii(digits[0])) {
      case 'x':
        base = 16;
        digits.remove_prefix(1);
        break;
      case 'o':
        base = 8;
        digits.remove_prefix(1);
        break;
      case 'b':
        base = 2;
        digits.remove_prefix(1);
        break;
      default:
        break;
    }
  }
  if (digits.empty()) return "invalid syntax";
  uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
  if (ptr != digits.data() + digits.size()) return "invalid syntax";
  if (ec == std::errc::result_out_of_range || n > uint64_t{INT64_MAX}) return "value out of range";
  if (ec != std::errc()) return "invalid syntax";
  *v = static_cast<double>(n);
  return {};
}

}  // namespace

Result<NumberExpr*> parser::parsePositiveNumberExpr() {
  std::string_view t = lex.Token();
  const Keyword* word = lex.tok().keyword;
  if (lex.kind() != Tok::kNumber && (word == nullptr || !word->isInfOrNaN())) {
    return Err("positiveNumberExpr: unexpected token %q; want \"number\"", {t});
  }
  double v = 0;
  if (isSpecialIntegerPrefix(t)) {
    std::string_view reason = ParsePrefixedInteger(t, &v);
    if (!reason.empty()) {
      return Err("positiveNumberExpr: cannot parse integer %q: %s",
                 {t, Sprintf("parsing %q: %s", {t, reason})});
    }
  } else {
    std::string_view reason = ParseDecimal(t, &v);
    if (!reason.empty()) {
      return Err("positiveNumberExpr: cannot parse %q: %s",
                 {t, Sprintf("parsing %q: %s", {t, reason})});
    }
  }
  PS_RETURN_IF_ERROR(lex.Next());
  return arena.New<NumberExpr>(v);
}

// A duration, or a bare number standing for one ("300"), kept as written.
Result<DurationExpr*> parser::parsePositiveDuration() {
  std::string_view t = lex.Token();
  if (lex.kind() == Tok::kDuration) {
    PS_RETURN_IF_ERROR(lex.Next());
  } else if (lex.kind() != Tok::kNumber) {
    return Err("duration: unexpected token %q; want \"duration\"", {t});
  } else {
    Result<NumberExpr*> n = parsePositiveNumberExpr();
    if (!n.ok()) return Err("duration: parse error: %s", {n.status().message()});
  }
  auto* de = arena.New<DurationExpr>();
  de->s = t;
  return de;
}

// duration: ["-"] positiveDuration
Result<DurationExpr*> parser::parseDuration() {
  std::string_view minus;
  if (lex.tok().is(BinaryOp::kSub)) {
    minus = lex.Token();
    PS_RETURN_IF_ERROR(lex.Next());
  }
  PS_ASSIGN_OR_RETURN(DurationExpr * d, parsePositiveDuration());
  if (minus.empty()) return d;
  if (minus.data() + 1 == d->s.data()) {
    d->s = std::string_view(minus.data(), d->s.size() + 1);  // "-5m" as written
  } else {
    char* p = arena.AllocateBytes(d->s.size() + 1);
    p[0] = '-';
    std::memcpy(p + 1, d->s.data(), d->s.size());
    d->s = std::string_view(p, d->s.size() + 1);
  }
  return d;
}

// stringExpr: (string | ident) {"+" (string | ident)}
//
// Calls each with every string literal and identifier of the expression. A
// "+" followed by anything else, or by an identifier that opens a call or a
// selector, belongs to a binary operation and is left current.
template <class Each>
Status parser::scanStringExpr(Each each) {
  PS_RETURN_IF_ERROR(check(lex.kind() == Tok::kString || lex.kind() == Tok::kIdent,
                           "StringExpr: unexpected token %q; want \"string\""));
  while (true) {
    PS_RETURN_IF_ERROR(each(lex.tok()));
    PS_RETURN_IF_ERROR(lex.Next());
    if (!lex.tok().is(BinaryOp::kAdd)) return Status();
    PS_RETURN_IF_ERROR(lex.Next());
    if (lex.kind() == Tok::kString) continue;
    if (lex.kind() != Tok::kIdent) {
      lex.Prev();
      return Status();
    }
    PS_RETURN_IF_ERROR(lex.Next());
    if (lex.kind() == Tok::kLParen || lex.kind() == Tok::kLBrace) {
      lex.Prev();
      lex.Prev();
      return Status();
    }
    lex.Prev();
  }
}

// Expansion decodes the literals and looks the identifiers up as templates;
// a direct parse decodes at once (see parseStringValue).
Result<StringExpr*> parser::parseStringExpr() {
  auto* se = arena.New<StringExpr>();
  if (direct_) {
    PS_ASSIGN_OR_RETURN(se->S, parseStringValue(&se->plain));
    return se;
  }
  SpanBuilder<std::string_view> tokens(arena);
  PS_RETURN_IF_ERROR(scanStringExpr([&](const Token& t) {
    tokens.push_back(t.text);
    return Status();
  }));
  se->tokens = tokens.Finish();
  return se;
}

Result<std::string_view> parser::parseJoinedStringValue(bool* plain) {
  ScratchStack<std::string_view> pieces;
  size_t size = 0;
  Status failure;
  bool allPlain = true;
  PS_RETURN_IF_ERROR(scanStringExpr([&](const Token& t) -> Status {
    if (t.kind == Tok::kIdent) return bailOut();
    if (!failure.ok()) return Status();
    allPlain = allPlain && t.plain;
    Result<std::string_view> v = t.plain ? plainStringValue(t) : extractStringValue(t.text, arena);
    if (!v.ok()) {
      failure = v.status();
      return Status();
    }
    pieces.push(*v);
    size += v->size();
    return Status();
  }));
  if (!failure.ok()) {
    checks.push_back({failure, {}});
    return std::string_view();
  }
  *plain = allPlain;
  if (pieces.size() == 1) return pieces[0];
  char* joined = arena.AllocateBytes(size);
  size_t at = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string_view piece = pieces[i];
    if (!piece.empty()) std::memcpy(joined + at, piece.data(), piece.size());
    at += piece.size();
  }
  return std::string_view(joined, size);
}

}  // namespace promsplit

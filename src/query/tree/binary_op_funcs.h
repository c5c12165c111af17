// The meaning of each binary operator on two plain numbers, used when
// constant arithmetic is folded.
#ifndef PROMSPLIT_QUERY_TREE_BINARY_OP_FUNCS_H_
#define PROMSPLIT_QUERY_TREE_BINARY_OP_FUNCS_H_

#include <cmath>
#include <limits>

namespace promsplit::binaryop {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Equality treats NaN as equal to NaN; the orderings are false with a NaN.
inline bool Eq(double l, double r) {
  return (std::isnan(l) && std::isnan(r)) || (!std::isnan(l) && !std::isnan(r) && l == r);
}
inline bool Neq(double l, double r) {
  return !Eq(l, r);
}
inline bool Gt(double l, double r) {
  return l > r;
}
inline bool Lt(double l, double r) {
  return l < r;
}
inline bool Gte(double l, double r) {
  return l >= r;
}
inline bool Lte(double l, double r) {
  return l <= r;
}

inline double Plus(double l, double r) {
  return l + r;
}
inline double Minus(double l, double r) {
  return l - r;
}
inline double Mul(double l, double r) {
  return l * r;
}
inline double Div(double l, double r) {
  return l / r;
}
// fmod and pow and atan2 carry the IEEE 754-2008 special cases: the
// remainder has the sign of l, x^0 is 1 even for NaN, 1^y is 1 even for NaN.
inline double Mod(double l, double r) {
  return std::fmod(l, r);
}
inline double Pow(double l, double r) {
  return std::pow(l, r);
}
inline double Atan2(double l, double r) {
  return std::atan2(l, r);
}

inline double Default(double l, double r) {
  return std::isnan(l) ? r : l;
}
inline double If(double l, double r) {
  return std::isnan(r) ? kNaN : l;
}
inline double Ifnot(double l, double r) {
  return std::isnan(r) ? l : kNaN;
}

}  // namespace promsplit::binaryop

#endif  // PROMSPLIT_QUERY_TREE_BINARY_OP_FUNCS_H_

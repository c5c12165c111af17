#ifndef PROMSPLIT_BASE_HEX_H_
#define PROMSPLIT_BASE_HEX_H_

namespace promsplit {

// The value 0 to 15 of a hexadecimal digit of either case, or -1.
constexpr int FromHex(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The lower-case hexadecimal digit of n (0 to 15).
constexpr char ToHex(unsigned n) {
  return "0123456789abcdef"[n & 0xF];
}

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_HEX_H_

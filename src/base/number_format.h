// The number format: shortest round-trip digits; scientific form when the
// decimal exponent is below -4 or at least 6 ("1e+06", "2.5e-10"), plain
// form otherwise ("100000", "0.0001"); "NaN", "+Inf", "-Inf"; "-0" for
// negative zero.
#ifndef PROMSPLIT_BASE_NUMBER_FORMAT_H_
#define PROMSPLIT_BASE_NUMBER_FORMAT_H_

#include <cstddef>
#include <string>

namespace promsplit {

// Longest text AppendNumber writes: "-" + 17 digits + "." + "e-308".
inline constexpr size_t kMaxNumberText = 32;

// Writes the text of v into buf (at least kMaxNumberText bytes) and
// returns its length.
size_t FormatNumber(double v, char* buf);

inline void AppendNumber(std::string& dst, double v) {
  char buf[kMaxNumberText];
  dst.append(buf, FormatNumber(v, buf));
}

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_NUMBER_FORMAT_H_

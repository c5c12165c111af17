// Placeholder until the generated Unicode 12.0 tables land.
#include "query/unicode.h"

namespace promsplit {

bool IsPrint(char32_t r) { return (r >= 0x20 && r < 0x7F) || (r >= 0xA1 && r != 0xAD); }

}  // namespace promsplit

/*
 * Turns a UTF-16 text that starts with a byte-order mark into UTF-8. The mark picks the byte
 * order, each two-byte unit is read in that order, and a surrogate pair is joined into one code
 * point before AppendRune writes it.
 */
#include "rules/utf16.h"

#include "base/utf8.h"

namespace promsplit::cli {

bool DecodeUtf16(std::string* text, std::string* problem) {
  const std::string& in = *text;
  if (in.size() < 2) return true;
  bool little = in[0] == '\xFF' && in[1] == '\xFE';
  bool big = in[0] == '\xFE' && in[1] == '\xFF';
  if (!little && !big) return true;
  auto unit = [&](size_t at) -> char32_t {
    auto a = static_cast<unsigned char>(in[at]), b = static_cast<unsigned char>(in[at + 1]);
    return little ? char32_t{b} << 8 | a : char32_t{a} << 8 | b;
  };
  if (in.size() % 2 != 0) {
    *problem = "not valid UTF-16: an odd number of bytes";
    return false;
  }
  std::string out;
  out.reserve(in.size());
  for (size_t i = 2; i < in.size(); i += 2) {
    char32_t u = unit(i);
    // A high surrogate joins only a low one in the next unit: D83D then DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u < 0xDC00 && i + 2 < in.size()) {
      char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendRune(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u < 0xE000) {
      *problem = "not valid UTF-16: a surrogate without its pair at byte " + std::to_string(i);
      return false;
    }
    AppendRune(out, u);
  }
  *text = std::move(out);
  return true;
}

}  // namespace promsplit::cli

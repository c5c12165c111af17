#include "base/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace promsplit {
namespace {

struct Case {
  char32_t r;
  bool want;
  const char* why;
};

TEST(Unicode, IsPrintSpotChecks) {
  const Case cases[] = {
      // ASCII: only U+0020 among the spaces and controls.
      {0x0020, true, "ASCII space"},
      {0x0041, true, "Lu A"},
      {0x007E, true, "Sm tilde, last printable ASCII"},
      {0x0000, false, "Cc NUL"},
      {0x0009, false, "Cc tab"},
      {0x001F, false, "Cc unit separator"},
      {0x007F, false, "Cc DEL"},
      // Just past ASCII: the first place the table is consulted.
      {0x0080, false, "Cc C1 control"},
      {0x0085, false, "Cc next line"},
      {0x00A0, false, "Zs no-break space"},
      {0x00A1, true, "Po inverted exclamation"},
      {0x00AD, false, "Cf soft hyphen"},
      {0x00AE, true, "So registered sign"},
      // One of each printable subcategory beyond ASCII.
      {0x00E9, true, "Ll e acute"},
      {0x01C5, true, "Lt Dz with caron"},
      {0x02B0, true, "Lm modifier h"},
      {0x4E00, true, "Lo CJK ideograph"},
      {0x0301, true, "Mn combining acute"},
      {0x0903, true, "Mc Devanagari visarga"},
      {0x20DD, true, "Me combining enclosing circle"},
      {0x0966, true, "Nd Devanagari zero"},
      {0x2160, true, "Nl Roman numeral one"},
      {0x00B2, true, "No superscript two"},
      {0x203F, true, "Pc undertie"},
      {0x2014, true, "Pd em dash"},
      {0x00AB, true, "Pi left guillemet"},
      {0x00BB, true, "Pf right guillemet"},
      {0x20AC, true, "Sc euro"},
      {0x02C2, true, "Sk modifier left arrowhead"},
      {0xFFFD, true, "So replacement character"},
      // Other spaces, separators and format characters.
      {0x1680, false, "Zs Ogham space mark, visible yet a space"},
      {0x200B, false, "Cf zero width space"},
      {0x2028, false, "Zl line separator"},
      {0x2029, false, "Zp paragraph separator"},
      {0x3000, false, "Zs ideographic space"},
      {0xFEFF, false, "Cf byte order mark"},
      {0x061C, false, "Cf Arabic letter mark"},
      {0xE0001, false, "Cf language tag"},
      // Surrogates, private use, noncharacters and the edge of the code space.
      {0xD800, false, "Cs first surrogate"},
      {0xDFFF, false, "Cs last surrogate"},
      {0xE000, false, "Co private use"},
      {0xF0000, false, "Co supplementary private use"},
      {0xFFFF, false, "Cn noncharacter"},
      {0x10FFFF, false, "Cn last code point"},
      {0x110000, false, "past the code space"},
      {0xFFFFFFFF, false, "far past the code space"},
      // Outside the BMP.
      {0x1F600, true, "So grinning face"},
      {0x1D7CE, true, "Nd mathematical bold zero"},
      {0x2B81D, true, "Lo CJK Extension D, end"},
      {0x2FA1D, true, "Lo last CJK compatibility ideograph"},
      {0xE0100, true, "Mn variation selector 17"},
      {0xE01EF, true, "Mn variation selector 256, last printable"},
      // New in 12.0: a table older than 12.0 rejects these.
      {0xA7BA, true, "Lu Latin glottal A, 12.0"},
      {0x1FA70, true, "So ballet shoes, 12.0"},
      {0x1E2FF, true, "Sc Wancho ngun sign, 12.0"},
      // Assigned after 12.0: a newer table accepts these.
      {0x32FF, false, "square era name Reiwa, 12.1"},
      {0x08BE, false, "Arabic peh with small v, 13.0"},
      {0x1FAD0, false, "blueberries, 13.0"},
      {0x30000, false, "CJK Extension G, 13.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPrint(c.r), c.want)
        << "U+" << std::hex << std::uppercase << static_cast<uint32_t>(c.r) << " (" << c.why << ")";
  }
}

// Counts over whole planes catch any range the spot checks miss. The figures come from
// tools/gen_unicode_tables.py, which prints them from the Unicode 12.0 data; 137749 is
// also the 137993 characters of 12.0 less 65 Cc, 161 Cf and 19 Z, plus U+0020.
TEST(Unicode, IsPrintCounts) {
  uint32_t bmp = 0;
  uint32_t all = 0;
  for (char32_t r = 0; r <= 0x10FFFF; ++r) {
    if (!IsPrint(r)) continue;
    ++all;
    if (r <= 0xFFFF) ++bmp;
  }
  EXPECT_EQ(bmp, 55320u);
  EXPECT_EQ(all, 137749u);
}

}  // namespace
}  // namespace promsplit

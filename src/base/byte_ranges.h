// Byte classes sixteen bytes at a time, where SSE2 is there (the
// WebAssembly build maps it to its 128-bit SIMD). Every user keeps a loop
// over its table for the other targets and for the last bytes of a text,
// and a test holds the two to the same answer for every byte value.
#ifndef PROMSPLIT_BASE_BYTE_RANGES_H_
#define PROMSPLIT_BASE_BYTE_RANGES_H_

#if defined(__SSE2__)
#include <emmintrin.h>

namespace promsplit {

// 0xff in each byte of v from lo to hi, 0 in the others: shifted so that
// lo falls on -128, the range is one signed comparison.
inline __m128i BytesInRange(__m128i v, unsigned char lo, unsigned char hi) {
  __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + (hi - lo + 1))));
}

// 0xff in each byte of v equal to c.
inline __m128i BytesEqual(__m128i v, char c) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

}  // namespace promsplit

#endif  // __SSE2__
#endif  // PROMSPLIT_BASE_BYTE_RANGES_H_

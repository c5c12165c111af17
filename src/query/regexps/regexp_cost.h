// What compiling a regular expression costs, in program instructions: the
// unit in which the compile work of a query's patterns is bounded.
//
// The engine spends some 3,300 processor instructions (a third of a
// microsecond, about) on each instruction of the program it emits, so the
// program's size measures the last stage of a compile. The stages before
// it (parsing, simplifying, factoring alternations) are counted from the
// pattern's text, in program instructions that take as long:
//   - kRegexpCostPerByte for every byte: a case-folded range such as
//     `(?i)[\x01-\x{10FFFF}]` costs the parser three per byte, a literal
//     alternation less than one;
//   - kRegexpUnicodeClassCost for every Unicode class escape (`\pL`,
//     `\p{Greek}`, `\PN`), whose ranges the parser builds (some 650 for
//     `\pL`) and factoring merges again: `(?i)\PL` costs some 600, and a
//     thousand `\pL|\pL|…` take 100 ms or more to parse into a program of
//     1,200 instructions.
// This part is known before compiling, so a pattern that cannot fit is
// refused without being parsed.
#ifndef PROMSPLIT_QUERY_REGEXPS_REGEXP_COST_H_
#define PROMSPLIT_QUERY_REGEXPS_REGEXP_COST_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace promsplit {

inline constexpr size_t kRegexpCostPerByte = 4;
inline constexpr size_t kRegexpUnicodeClassCost = 700;

// The engine's own bound on the memory of one compile (its default), and
// what a compile that went past it is charged: two thirds of the bound,
// at 16 bytes an instruction.
inline constexpr int64_t kMaxRegexpCompileMemory = int64_t{8} << 20;
inline constexpr size_t kMaxRegexpProgramSize = kMaxRegexpCompileMemory * 2 / 3 / 16;

// The engine bounds the memory of the program but not that of the parse,
// where each Unicode class takes some 30 KB until the pattern is compiled:
// a pattern with more of them than this is refused as too large, as a
// program past the engine's bound is, in some 30 MB.
inline constexpr size_t kMaxRegexpUnicodeClasses = 1000;

struct regexpParseWork {
  size_t unicodeClasses = 0;
  size_t cost = 0;  // in program instructions
};

// The work of parsing pattern, before its program is made.
regexpParseWork regexpParseCost(std::string_view pattern);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_REGEXPS_REGEXP_COST_H_

// Times and durations as the command line takes them and the query API
// reads them, in whole milliseconds (the server's own resolution).
#ifndef PROMSPLIT_CLI_TIME_TEXT_H_
#define PROMSPLIT_CLI_TIME_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace promsplit::cli {

// A moment: Unix seconds ("1704067200", "1704067200.5") or RFC 3339
// ("2024-01-01T00:00:00Z", "2024-01-01T01:00:00.5+01:00"). False when s is
// neither.
bool ParseTime(std::string_view s, int64_t* ms);

// A duration as queries write it ("5m", "1h30m", "250ms"; units ms, s, m,
// h, d, w, y) or plain seconds ("90", "0.5"). False when s is neither, or
// is longer than a thousand years.
bool ParseDuration(std::string_view s, int64_t* ms);

// Seconds with up to three decimals, as the query API takes them
// ("1704067200", "0.5").
std::string SecondsText(int64_t ms);

// "2024-01-01T00:00:00Z" (".500" when the milliseconds are not zero).
std::string Rfc3339Text(int64_t ms);

// The shortest duration text of ms ("1h30m", "250ms", "0s").
std::string DurationText(int64_t ms);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_TIME_TEXT_H_

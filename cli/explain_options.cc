/*
 * Parses the arguments after "explain" into ExplainOptions, checking each option as it is read and
 * their combination at the end. One query source is allowed, set by a bare argument, "-",
 * -f/--file or --rule; a second one is a usage error. Options with values take either "--name
 * VALUE" or "--name=VALUE". Without --time the current time is used, and --range with --step makes
 * a range evaluation held to a step limit. The result is nullopt to go on, or an exit status when
 * help, version or a usage error ended the parse.
 */
#include "explain_options.h"

#include <chrono>
#include <string_view>

#include "time_text.h"
#include "usage.h"

namespace promsplit::cli {
namespace {

// Steps of one range: as many as the usual server answers for.
constexpr int64_t kMaxSteps = 11'000;
// A day in milliseconds, the longest --timeout accepted.
constexpr int64_t kLongestTimeout = int64_t{24} * 3600 * 1000;

int Usage(const std::string& problem) {
  return UsageError(Command::kExplain, problem);
}

// Only s is lowercased, so prefix must already be lowercase.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// "Name: value": a token for the name (no spaces, no control characters).
bool IsHeader(std::string_view h) {
  // A colon at the start is an empty name.
  size_t colon = h.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (char c : h.substr(0, colon)) {
    // Any byte up to the space, controls included, or DEL rejects the name.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  }
  for (char c : h) {
    // A line break or NUL anywhere, the value included, is refused so the header stays one line.
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

}  // namespace

std::optional<int> ParseExplainArgs(int argc, char** argv, ExplainOptions* opts) {
  bool optionsDone = false, haveTime = false;
  std::optional<int64_t> range, step;
  auto setSource = [&](ExplainOptions::Source s, std::string value) {
    // A second source of any kind is refused.
    if (opts->source != ExplainOptions::Source::kNone) return false;
    opts->source = s;
    (s == ExplainOptions::Source::kQuery ? opts->query : opts->path) = std::move(value);
    return true;
  };
  // Starts at 2: argv[0] is the program and argv[1] the command word.
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A lone "-" is the file source "-", not an option.
    if (!optionsDone && arg == "-") {
      if (!setSource(ExplainOptions::Source::kFile, "-")) return Usage("more than one query");
      continue;
    }
    // After "--", or for any argument not starting with "-", the argument is the query itself, so
    // a query that begins with "-" needs "--" before it.
    if (optionsDone || !arg.starts_with("-")) {
      if (!setSource(ExplainOptions::Source::kQuery, std::string(arg))) {
        return Usage("more than one query; quote the query as one argument");
      }
      continue;
    }
    if (arg == "--") {
      optionsDone = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") return PrintHelp(Command::kExplain);
    if (arg == "-V" || arg == "--version") return PrintVersion();
    if (arg == "--json") {
      opts->json = true;
      continue;
    }
    // The options with a value, as --name VALUE or --name=VALUE.
    std::string_view name = arg, value;
    size_t eq = arg.find('=');
    // Only a --name=VALUE argument splits at '='; for example --step=30s gives name --step and
    // value 30s, while "-f=x" is an unknown option.
    if (arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    } else if (name == "-f" || name == "--file" || name == "--rule" || name == "--server" ||
               name == "--time" || name == "--range" || name == "--step" || name == "--header" ||
               name == "--timeout") {
      if (i + 1 == argc) return Usage(std::string(name) + " needs a value");
      value = argv[++i];
    } else {
      return Usage("unknown option '" + std::string(arg) + "'");
    }
    int64_t ms;
    if (name == "-f" || name == "--file") {
      if (!setSource(ExplainOptions::Source::kFile, std::string(value))) {
        return Usage("more than one query");
      }
    } else if (name == "--rule") {
      if (!setSource(ExplainOptions::Source::kRule, std::string(value))) {
        return Usage("more than one query");
      }
    } else if (name == "--server") {
      if (!StartsWithNoCase(value, "http://") && !StartsWithNoCase(value, "https://")) {
        return Usage("--server wants an http:// or https:// URL, not '" + std::string(value) + "'");
      }
      opts->server = std::string(value);
    } else if (name == "--time") {
      if (!ParseTime(value, &ms)) {
        return Usage("--time wants Unix seconds or an RFC 3339 time, not '" + std::string(value) +
                     "'");
      }
      opts->when.timeMs = ms;
      haveTime = true;
    } else if (name == "--range" || name == "--step") {
      // A zero step is refused, as the range is divided by it below.
      if (!ParseDuration(value, &ms) || (name == "--step" && ms == 0)) {
        return Usage(std::string(name) + " wants a duration such as 5m or 1h30m, not '" +
                     std::string(value) + "'");
      }
      (name == "--range" ? range : step) = ms;
    } else if (name == "--header") {
      if (!IsHeader(value)) {
        return Usage("--header wants 'Name: value', not '" + std::string(value) + "'");
      }
      opts->headers.emplace_back(value);
    } else if (name == "--timeout") {
      // Zero and anything over a day are refused.
      if (!ParseDuration(value, &ms) || ms == 0 || ms > kLongestTimeout) {
        return Usage("--timeout wants seconds (more than 0, at most a day), not '" +
                     std::string(value) + "'");
      }
      opts->timeoutMs = ms;
    } else {
      return Usage("unknown option '" + std::string(arg) + "'");
    }
  }
  // --server and a query source are both required.
  if (opts->server.empty()) return Usage("--server URL is needed");
  if (opts->source == ExplainOptions::Source::kNone) return Usage("no query");
  // One of --range and --step without the other is refused.
  if (range.has_value() != step.has_value()) return Usage("--range and --step go together");
  if (range) {
    // Steps count both ends: --range 1h --step 1s gives 3600000 / 1000 + 1 = 3601 steps, within
    // the limit.
    if (*range / *step + 1 > kMaxSteps) {
      return Usage("--range / --step makes more than " + std::to_string(kMaxSteps) + " steps");
    }
    opts->when.range = true;
    opts->when.rangeMs = *range;
    opts->when.stepMs = *step;
  }
  // The current time is taken only after parsing, so a --time anywhere on the line wins.
  if (!haveTime) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    opts->when.timeMs = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  }
  // The range ends at timeMs and reaches back rangeMs, so it must not start before the epoch.
  if (opts->when.range && opts->when.rangeMs > opts->when.timeMs) {
    return Usage("--range reaches back before 1970");
  }
  return std::nullopt;
}

}  // namespace promsplit::cli

// Reading the real-world corpus files (one JSON object per line) in tests.
// The files live beside the project, not in it; tests skip without them.
#ifndef PROMSPLIT_TESTS_SUPPORT_CORPUS_READER_H_
#define PROMSPLIT_TESTS_SUPPORT_CORPUS_READER_H_

#include <cstdlib>
#include <optional>
#include <string>

#include "base/utf8.h"

namespace promsplit::corpus {

#ifdef PROMSPLIT_CORPUS_DIR
inline std::string CorpusPath(const char* file) {
  const char* dir = std::getenv("PROMSPLIT_CORPUS_DIR");
  return std::string(dir ? dir : PROMSPLIT_CORPUS_DIR) + "/" + file;
}
#endif

// The value of the string member key of a one-line JSON object, decoded.
inline std::optional<std::string> StringMember(const std::string& line, const std::string& key) {
  std::string pat = "\"" + key + "\":";
  size_t i = line.find(pat);
  if (i == std::string::npos) return std::nullopt;
  i += pat.size();
  while (i < line.size() && line[i] == ' ') ++i;
  if (i >= line.size() || line[i] != '"') return std::nullopt;
  std::string out;
  for (++i; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      out.push_back(line[i]);
      continue;
    }
    char c = line[++i];
    switch (c) {
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'u': {
        char32_t r = static_cast<char32_t>(std::stoul(line.substr(i + 1, 4), nullptr, 16));
        i += 4;
        if (r >= 0xD800 && r < 0xDC00 && line.compare(i + 1, 2, "\\u") == 0) {
          char32_t lo = static_cast<char32_t>(std::stoul(line.substr(i + 3, 4), nullptr, 16));
          r = 0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00);
          i += 6;
        }
        AppendRune(out, r);
        break;
      }
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace promsplit::corpus

#endif  // PROMSPLIT_TESTS_SUPPORT_CORPUS_READER_H_

#include "pretty.h"

#include <cstddef>

namespace promsplit::cli {
namespace {

// One past the closing quote of the JSON string whose opening quote is s[i].
size_t StringEnd(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return s.size();
}

void NewLine(Output& out, size_t depth) {
  out.Put('\n');
  out.Spaces(2 * depth);
}

}  // namespace

void WritePretty(std::string_view json, Output& out) {
  size_t depth = 0;
  for (size_t i = 0; i < json.size() && !out.failed(); ++i) {
    char c = json[i];
    switch (c) {
      case '"': {
        size_t end = StringEnd(json, i);
        out.Write(json.substr(i, end - i));
        i = end - 1;
        break;
      }
      case '{':
      case '[': {
        size_t next = json.find_first_not_of(" \t\r\n", i + 1);
        out.Put(c);
        if (next != std::string_view::npos && (json[next] == '}' || json[next] == ']')) {
          out.Put(json[next]);  // an empty container stays on its line
          i = next;
        } else {
          NewLine(out, ++depth);
        }
        break;
      }
      case '}':
      case ']':
        NewLine(out, depth > 0 ? --depth : 0);
        out.Put(c);
        break;
      case ',':
        out.Put(',');
        NewLine(out, depth);
        break;
      case ':':
        out.Write(": ");
        break;
      case ' ':
      case '\t':
      case '\r':
      case '\n':
        break;
      default: {
        // A number or a literal: up to the next structural character.
        size_t end = json.find_first_of(",:{}[]\" \t\r\n", i);
        if (end == std::string_view::npos) end = json.size();
        out.Write(json.substr(i, end - i));
        i = end - 1;
      }
    }
  }
}

}  // namespace promsplit::cli

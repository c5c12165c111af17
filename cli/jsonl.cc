#include "jsonl.h"

#include <simdjson.h>

#include <new>

namespace promsplit::cli {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Spans of valid JSON (the parser has checked it): the end of the string or
// value starting at s[i].
size_t StringEnd(std::string_view s, size_t i) {
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] == '\\') ++i;
  }
  return i + 1;
}

size_t ValueEnd(std::string_view s, size_t i) {
  if (s[i] == '"') return StringEnd(s, i);
  if (s[i] != '{' && s[i] != '[') {
    while (i < s.size() && !IsSpace(s[i]) && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
    return i;
  }
  size_t depth = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      i = StringEnd(s, i) - 1;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return i;
}

size_t SkipSpace(std::string_view s, size_t i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

}  // namespace

struct JsonLineReader::Impl {
  simdjson::dom::parser parser;
  std::string padded;  // the line with the parser's padding room
};

JsonLineReader::JsonLineReader() : impl_(std::make_unique<Impl>()) {}
JsonLineReader::~JsonLineReader() = default;

bool JsonLineReader::Read(std::string_view line, std::string* query, std::string* others,
                          std::string* problem) {
  query->clear();
  others->clear();
  std::string& buf = impl_->padded;
  try {
    buf.reserve(line.size() + simdjson::SIMDJSON_PADDING);
  } catch (const std::bad_alloc&) {
    buf = std::string();
    *problem = "too large for the memory it needs (out of memory)";
    return false;
  }
  buf.assign(line);
  simdjson::dom::element root;
  if (auto err = impl_->parser.parse(buf.data(), line.size(), false).get(root)) {
    // A parser whose allocation failed is not fit to parse again: the
    // next line gets a fresh one.
    impl_->parser = simdjson::dom::parser();
    *problem = std::string("not valid JSON: ") + simdjson::error_message(err);
    return false;
  }
  std::string_view text;
  if (root.is_string()) {
    text = root.get_string().value_unsafe();
    query->assign(text);
    return true;
  }
  simdjson::dom::object object;
  if (root.get_object().get(object)) {
    *problem = "not a JSON string or an object with the query in \"q\"";
    return false;
  }
  // The members in the order written: the parser gives keys unescaped, the
  // scan below each member's text as written.
  bool found = false;
  size_t at = SkipSpace(line, 0) + 1;  // past "{"
  for (auto [key, value] : object) {
    at = SkipSpace(line, at);
    size_t keyStart = at;
    at = SkipSpace(line, StringEnd(line, at)) + 1;  // past ":"
    at = SkipSpace(line, at);
    size_t end = ValueEnd(line, at);
    if (key == "q") {
      if (found) {
        others->clear();
        *problem = "an object with \"q\" twice";
        return false;
      }
      if (!value.is_string()) {
        others->clear();
        *problem = "an object whose \"q\" is not a string";
        return false;
      }
      found = true;
      query->assign(value.get_string().value_unsafe());
    } else {
      *others += others->empty() ? '{' : ',';
      others->append(line.substr(keyStart, end - keyStart));
    }
    at = SkipSpace(line, end) + 1;  // past "," or "}"
  }
  if (!found) {
    others->clear();
    *problem = "an object without \"q\" (the query)";
    return false;
  }
  if (!others->empty()) *others += '}';
  return true;
}

}  // namespace promsplit::cli

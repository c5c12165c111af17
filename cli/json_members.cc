/*
 * Writes members as `,"key":value`. AppendKey writes the comma and the key, copied unescaped, so
 * keys must need no escaping. Each function then adds the value: an escaped string, null for an
 * empty value, or a decimal count.
 */
#include "json_members.h"

#include "base/json.h"

namespace promsplit::cli {
namespace {

void AppendKey(std::string& out, std::string_view key) {
  out += ",\"";
  out += key;
  out += "\":";
}

}  // namespace

void AppendJsonMember(std::string& out, std::string_view key, std::string_view value) {
  AppendKey(out, key);
  AppendJsonString(out, value);
}

void AppendJsonMemberOrNull(std::string& out, std::string_view key, std::string_view value) {
  AppendKey(out, key);
  if (value.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, value);
  }
}

void AppendJsonCount(std::string& out, std::string_view key, size_t n) {
  AppendKey(out, key);
  out += std::to_string(n);
}

}  // namespace promsplit::cli

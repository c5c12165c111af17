// Members of the JSON objects the tool writes itself (check's findings,
// explain's results), each after a member before it: `,"key":VALUE`, with
// strings escaped as the library's documents escape them.
#ifndef PROMSPLIT_CLI_JSON_MEMBERS_H_
#define PROMSPLIT_CLI_JSON_MEMBERS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace promsplit::cli {

// ,"key":"value"
void AppendJsonMember(std::string& out, std::string_view key, std::string_view value);

// ,"key":"value", or ,"key":null for an empty value.
void AppendJsonMemberOrNull(std::string& out, std::string_view key, std::string_view value);

// ,"key":n
void AppendJsonCount(std::string& out, std::string_view key, size_t n);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_JSON_MEMBERS_H_

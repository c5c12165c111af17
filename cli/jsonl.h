// One line of JSON Lines input: a JSON string that is the query, or an
// object whose "q" member is the query; the object's other members come
// back with the result so that it can be joined to its input.
#ifndef PROMSPLIT_CLI_JSONL_H_
#define PROMSPLIT_CLI_JSONL_H_

#include <memory>
#include <string>
#include <string_view>

namespace promsplit::cli {

class JsonLineReader {
 public:
  JsonLineReader();
  ~JsonLineReader();

  // Reads line (without its line feed) into *query and, for an object with
  // members other than "q", *others (those members as written, in braces;
  // else empty). On failure returns false with *problem set.
  bool Read(std::string_view line, std::string* query, std::string* others, std::string* problem);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_JSONL_H_

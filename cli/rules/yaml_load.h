// Loading a YAML document from the parser's events into a yaml_document_t,
// as yaml_parser_load does, with two differences that bound its cost:
// anchors are found by hashing, not by a search of all anchors met so far
// (quadratic in them), and flow collections nested deeper than a bound stop
// the load where they start, before the YAML library, whose time is
// quadratic in that depth, goes further.
#ifndef PROMSPLIT_CLI_RULES_YAML_LOAD_H_
#define PROMSPLIT_CLI_RULES_YAML_LOAD_H_

#include <yaml.h>

#include <cstddef>
#include <string>

namespace promsplit::cli {

struct YamlLoad {
  enum Status {
    kDocument,     // *doc holds the next document; the caller deletes it
    kEndOfStream,  // no document is left
    kInvalid,      // not valid YAML: message, and where
    kTooDeep,      // flow collections nested deeper than the bound, from mark
  };
  Status status = kEndOfStream;
  std::string message;  // kInvalid: the parser's words, as yaml_parser_load gives them
  yaml_mark_t mark{};   // kInvalid, kTooDeep: where
  // kInvalid: the input is not text; offset is a byte offset, not a mark.
  bool atByte = false;
  size_t offset = 0;
};

// Loads the next document of parser's stream into *doc. Messages and
// places are those of yaml_parser_load.
YamlLoad LoadYamlDocument(yaml_parser_t* parser, yaml_document_t* doc, size_t maxFlowDepth);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULES_YAML_LOAD_H_

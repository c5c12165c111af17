/*
 * Builds a yaml_document_t from the parser's events, one document per call. LoadYamlDocument reads
 * the stream start once and then a document start, and hands every later event to a Builder until
 * the document end. The Builder keeps a stack of open collections, a hash map of anchors and a
 * count of open flow collections, and it attaches each new node to the collection on top of the
 * stack. On any failure the partly built document is deleted and the result says why and where.
 */
#include "rules/yaml_load.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace promsplit::cli {
namespace {

// The context, when the parser gives one, is put before the problem. A reader error, such as bad
// encoding, carries a byte offset; any other error carries a mark.
YamlLoad ParserFailed(const yaml_parser_t& p) {
  YamlLoad r;
  r.status = YamlLoad::kInvalid;
  r.message = p.problem != nullptr ? p.problem : "cannot read the file";
  if (p.context != nullptr) r.message = std::string(p.context) + ": " + r.message;
  if (p.error == YAML_READER_ERROR) {
    r.atByte = true;
    r.offset = p.problem_offset;
  } else {
    r.mark = p.problem_mark;
  }
  return r;
}

// The events of one document, turned into nodes.
class Builder {
 public:
  Builder(yaml_document_t* doc, size_t maxFlowDepth) : doc_(doc), maxFlowDepth_(maxFlowDepth) {}

  // Takes one event (not DOCUMENT_END); false when the load must stop,
  // with *result saying why.
  bool Take(const yaml_event_t& e, YamlLoad* result) {
    switch (e.type) {
      case YAML_ALIAS_EVENT: {
        // An alias adds no node: the anchored node is attached again, so every place that names it
        // shares it.
        auto it = anchors_.find(std::string(Name(e.data.alias.anchor)));
        if (it == anchors_.end()) return Fail("found undefined alias", e.start_mark, result);
        return Attach(it->second.node);
      }
      case YAML_SCALAR_EVENT: {
        int id =
            yaml_document_add_scalar(doc_, e.data.scalar.tag, e.data.scalar.value,
                                     static_cast<int>(e.data.scalar.length), e.data.scalar.style);
        if (id == 0) return Fail("cannot hold the document", e.start_mark, result);
        Node(id)->start_mark = e.start_mark;
        Node(id)->end_mark = e.end_mark;
        return Register(e.data.scalar.anchor, id, result) && Attach(id);
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        bool sequence = e.type == YAML_SEQUENCE_START_EVENT;
        bool flow = sequence ? e.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE
                             : e.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE;
        // The bound is checked before the node is added. With maxFlowDepth 2, a third nested [ or
        // { stops the load at its own start. Block collections are never counted.
        if (flow && flowDepth_ == maxFlowDepth_) {
          result->status = YamlLoad::kTooDeep;
          result->mark = e.start_mark;
          return false;
        }
        int id = sequence ? yaml_document_add_sequence(doc_, e.data.sequence_start.tag,
                                                       e.data.sequence_start.style)
                          : yaml_document_add_mapping(doc_, e.data.mapping_start.tag,
                                                      e.data.mapping_start.style);
        if (id == 0) return Fail("cannot hold the document", e.start_mark, result);
        Node(id)->start_mark = e.start_mark;
        // As yaml_parser_load does, the anchor stands for the collection
        // from its start: an alias inside it may name it.
        yaml_char_t* anchor = sequence ? e.data.sequence_start.anchor : e.data.mapping_start.anchor;
        if (!Register(anchor, id, result) || !Attach(id)) return false;
        open_.push_back({id, 0, flow});
        if (flow) ++flowDepth_;
        return true;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        // An end event with nothing open is ignored, so the stack cannot underflow.
        if (!open_.empty()) {
          Node(open_.back().node)->end_mark = e.end_mark;
          if (open_.back().flow) --flowDepth_;
          open_.pop_back();
        }
        return true;
      default:
        return true;
    }
  }

 private:
  struct Open {
    int node;
    int key;  // of a mapping: the key read whose value comes next, or 0
    bool flow;
  };
  struct Anchor {
    int node;
    yaml_mark_t mark;
  };

  static std::string_view Name(const yaml_char_t* anchor) {
    return reinterpret_cast<const char*>(anchor);
  }

  // Node ids start at 1, so id n is entry n-1 of the node array.
  yaml_node_t* Node(int id) { return doc_->nodes.start + (id - 1); }

  bool Fail(const char* problem, const yaml_mark_t& mark, YamlLoad* result) {
    result->status = YamlLoad::kInvalid;
    result->message = problem;
    result->mark = mark;
    return false;
  }

  bool Register(const yaml_char_t* anchor, int id, YamlLoad* result) {
    if (anchor == nullptr) return true;
    auto [it, added] =
        anchors_.try_emplace(std::string(Name(anchor)), Anchor{id, Node(id)->start_mark});
    // A second anchor with the same name fails the load; it does not replace the first.
    if (added) return true;
    return Fail("found duplicate anchor; first occurrence: second occurrence", Node(id)->start_mark,
                result);
  }

  // Puts node id where the open collection expects it; the first node is
  // the root.
  bool Attach(int id) {
    if (open_.empty()) return true;
    Open& parent = open_.back();
    if (Node(parent.node)->type == YAML_SEQUENCE_NODE) {
      return yaml_document_append_sequence_item(doc_, parent.node, id) != 0;
    }
    // A mapping's children come in turns: the first of two is held as the key, and the second
    // completes the pair and clears the slot.
    if (parent.key == 0) {
      parent.key = id;
      return true;
    }
    int key = parent.key;
    parent.key = 0;
    return yaml_document_append_mapping_pair(doc_, parent.node, key, id) != 0;
  }

  yaml_document_t* doc_;
  const size_t maxFlowDepth_;
  size_t flowDepth_ = 0;
  std::vector<Open> open_;
  std::unordered_map<std::string, Anchor> anchors_;
};

}  // namespace

YamlLoad LoadYamlDocument(yaml_parser_t* parser, yaml_document_t* doc, size_t maxFlowDepth) {
  yaml_event_t event;
  // The stream start is consumed only on the first call; later calls go on from the parser's
  // state.
  if (!parser->stream_start_produced) {
    if (!yaml_parser_parse(parser, &event)) return ParserFailed(*parser);
    yaml_event_delete(&event);
  }
  YamlLoad result;
  // Once the stream end has been read, every further call returns kEndOfStream.
  if (parser->stream_end_produced) return result;
  if (!yaml_parser_parse(parser, &event)) return ParserFailed(*parser);
  if (event.type == YAML_STREAM_END_EVENT) {
    yaml_event_delete(&event);
    return result;
  }
  // The document records whether its start was implicit. No directives or tags are copied into it.
  yaml_document_initialize(doc, nullptr, nullptr, nullptr, event.data.document_start.implicit, 0);
  yaml_event_delete(&event);
  Builder builder(doc, maxFlowDepth);
  for (;;) {
    if (!yaml_parser_parse(parser, &event)) {
      yaml_document_delete(doc);
      return ParserFailed(*parser);
    }
    // The document end never reaches the Builder. It ends the loop with kDocument, and the caller
    // then owns the nodes.
    bool end = event.type == YAML_DOCUMENT_END_EVENT;
    bool ok = end || builder.Take(event, &result);
    yaml_event_delete(&event);
    if (end) {
      result.status = YamlLoad::kDocument;
      return result;
    }
    // On a Builder failure, result already holds the status and place; only the partial document
    // is freed here.
    if (!ok) {
      yaml_document_delete(doc);
      return result;
    }
  }
}

}  // namespace promsplit::cli

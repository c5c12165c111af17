/*
 * Reads a rule file's text into rules and problems. FileText indexes the text once: it records
 * where each line starts and, every kMarkBytes bytes, sets a mark with the number of characters
 * before it and whether the block is all ASCII. This lets the YAML library's character positions
 * become byte offsets without a rescan. LoadRulesFile loads the first document, reports repeated
 * keys, and walks the groups and rules under a budget that grows with the file size, so aliases
 * cannot multiply the work without limit. A second document is read only so that it can be
 * reported.
 */
#include "rules_file.h"

#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "position.h"
#include "yaml_load.h"

namespace promsplit::cli {

namespace {

// A byte below 0x80 is one character; any other byte starts a character as wide as DecodeRune
// reads.
size_t CharWidth(std::string_view text, size_t at) {
  return static_cast<unsigned char>(text[at]) < 0x80 ? 1 : DecodeRune(text.substr(at)).width;
}

// Whether text[from, to) holds only ASCII bytes, eight at a time.
bool AllAscii(std::string_view text, size_t from, size_t to) {
  // The bytes are ORed together, so a high bit in any byte leaves an 0x80 bit set in the result.
  // memcpy reads words that may be unaligned.
  uint64_t high = 0;
  for (; from + 8 <= to; from += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + from, 8);
    high |= word;
  }
  for (; from < to; ++from) high |= static_cast<unsigned char>(text[from]);
  return (high & 0x8080808080808080u) == 0;
}

}  // namespace

FileText::FileText(std::string text) : text_(std::move(text)) {
  // A byte-order mark is not part of the first line's columns.
  starts_.push_back(text_.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  // A CR followed by LF is not a break by itself, so a CRLF pair starts one line. Each line start
  // is the byte after its break.
  for (size_t i = 0; i < text_.size(); ++i) {
    char c = text_[i];
    if (c == '\n' || (c == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n'))) {
      starts_.push_back(i + 1);
    } else if (c == '\xC2' && i + 1 < text_.size() && text_[i + 1] == '\x85') {
      starts_.push_back(i + 2);
    } else if (c == '\xE2' && i + 2 < text_.size() && text_[i + 1] == '\x80' &&
               (text_[i + 2] == '\xA8' || text_[i + 2] == '\xA9')) {
      starts_.push_back(i + 3);
    }
  }
  // Line breaks are whole characters, so counting from the start of the
  // text or of a line meets the same boundaries.
  marks_.reserve(text_.size() / kMarkBytes + 1);
  // chars counts the characters before i. Mark k covers bytes up to (k+1)·kMarkBytes, so it starts
  // at k·kMarkBytes or a few bytes later, which charsBefore relies on.
  size_t chars = 0;
  for (size_t i = 0; i < text_.size();) {
    size_t end = std::min(text_.size(), (marks_.size() + 1) * kMarkBytes);
    CharMark mark{i, chars, AllAscii(text_, i, end)};
    // An all-ASCII block adds its byte count to chars without decoding.
    if (mark.ascii) {
      chars += end - i;
      i = end;
    } else {
      // The last character may reach past the block: the next mark is at
      // the boundary after it.
      for (; i < end; ++chars) i += CharWidth(text_, i);
    }
    marks_.push_back(mark);
  }
  // An empty text still gets one mark, so marks_[0] always exists.
  if (marks_.empty()) marks_.push_back({0, 0, true});
}

size_t FileText::charsBefore(size_t offset) const {
  // Offsets past the end are clamped. k starts at the block the offset falls in and steps back
  // while that mark starts after the offset.
  if (offset > text_.size()) offset = text_.size();
  size_t k = offset / kMarkBytes;
  if (k >= marks_.size()) k = marks_.size() - 1;
  while (k > 0 && marks_[k].at > offset) --k;
  const CharMark& m = marks_[k];
  // Within an ASCII block characters equal bytes: a mark at byte 128 with 120 characters before it
  // gives 125 for offset 133. Otherwise the bytes from the mark onward are counted.
  if (m.ascii) return m.chars + (offset - m.at);
  return m.chars + CountChars(std::string_view(text_).substr(m.at, offset - m.at));
}

size_t FileText::OffsetOf(size_t line, size_t column) const {
  // line and column are zero-based, as in yaml_mark_t, and a line past the end maps to the end of
  // the text. The column counts characters, so it is added to the character count at the line
  // start.
  if (line >= starts_.size()) return text_.size();
  size_t target = charsBefore(starts_[line]) + column;
  // The last mark at or before the target character, then on from there.
  auto mark = std::upper_bound(marks_.begin(), marks_.end(), target,
                               [](size_t chars, const CharMark& m) { return chars < m.chars; });
  // upper_bound finds the first mark after target. marks_[0] has 0 characters, so a mark before
  // that one always exists.
  --mark;
  size_t next = mark + 1 < marks_.end() ? (mark + 1)->at : text_.size();
  // In an ASCII block that reaches the target, bytes are added directly. Otherwise characters are
  // stepped one at a time, stopping at the end of the text.
  if (mark->ascii && target - mark->chars <= next - mark->at) return mark->at + (target - mark->chars);
  size_t at = mark->at;
  for (size_t k = mark->chars; k < target && at < text_.size(); ++k) at += CharWidth(text_, at);
  return at;
}

void FileText::PositionOf(size_t offset, size_t* line, size_t* column) const {
  // k is the number of line starts at or before offset, which is the 1-based line. The column is
  // 1-based and counts characters: offset 10 in an ASCII line starting at 7 gives 3 + 1 = 4.
  size_t k = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                 starts_.begin());
  if (k == 0) k = 1;  // before the end of a byte-order mark
  *line = k;
  size_t from = starts_[k - 1];
  *column = offset > from ? charsBefore(offset) - charsBefore(from) + 1 : 1;
}

size_t FileText::ColumnOffset(size_t line, size_t offset) const {
  // line is 1-based. Returns the byte distance from the line start, or 0 for an unknown line or an
  // offset before the line.
  if (line == 0 || line > starts_.size() || offset < starts_[line - 1]) return 0;
  return offset - starts_[line - 1];
}

std::string_view FileText::Line(size_t line) const {
  if (line == 0 || line > starts_.size()) return {};
  size_t from = starts_[line - 1];
  size_t to = line < starts_.size() ? starts_[line] : text_.size();
  std::string_view s = std::string_view(text_).substr(from, to - from);
  // Without its line break, whichever it is.
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  if (s.ends_with("\xC2\x85")) s.remove_suffix(2);
  if (s.ends_with("\xE2\x80\xA8") || s.ends_with("\xE2\x80\xA9")) s.remove_suffix(3);
  return s;
}

namespace {

// The loaded document, released with the parser on scope exit.
struct Loaded {
  yaml_parser_t parser;
  yaml_document_t document;
  // Set only once a document is loaded, so the destructor never deletes a document that was never
  // built.
  bool haveDocument = false;
  Loaded() { yaml_parser_initialize(&parser); }
  ~Loaded() {
    if (haveDocument) yaml_document_delete(&document);
    yaml_parser_delete(&parser);
  }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
};

std::string_view ScalarText(const yaml_node_t* n) {
  return std::string_view(reinterpret_cast<const char*>(n->data.scalar.value),
                          n->data.scalar.length);
}

// Merges reach further merges; a mapping that merges itself (an anchor
// used inside its own node) would go round for good.
constexpr int kMaxMergeDepth = 32;

// Walks the first document's groups and rules. Each rule with a scalar expr is copied into
// out_->rules, and structure problems go to out_->problems, each tagged with the current group_.
// Lookups and copies are charged to spent_; once spent_ passes budget_, every loop stops and Root
// returns false.
class Walker {
 public:
  Walker(const FileText& file, yaml_document_t* doc, RulesFile* out)
      : file_(file),
        doc_(doc),
        out_(out),
        budget_(kExpansionBase + kExpansionPerByte * file.text().size()) {}

  // False when the rules reached went past the budget.
  bool Root(yaml_node_t* root) {
    if (root == nullptr) return true;  // an empty file holds no rules
    // A root that is not a mapping is reported and the walk stops, but the load still succeeds.
    if (root->type != YAML_MAPPING_NODE) {
      Problem(root, "the file is not a mapping with \"groups\"");
      return true;
    }
    yaml_node_t* groups = Member(root, "groups");
    if (groups == nullptr) {
      Problem(root, "the file has no \"groups\"");
    } else if (groups->type != YAML_SEQUENCE_NODE) {
      Problem(groups, "\"groups\" is not a list");
    } else {
      for (yaml_node_item_t* it = groups->data.sequence.items.start;
           it < groups->data.sequence.items.top && !over(); ++it) {
        Group(Node(*it));
      }
    }
    return !over();
  }

  size_t budget() const { return budget_; }

 private:
  yaml_node_t* Node(int id) { return yaml_document_get_node(doc_, id); }

  size_t Offset(const yaml_mark_t& mark) const { return file_.OffsetOf(mark.line, mark.column); }

  bool over() const { return spent_ > budget_; }
  void Charge(size_t bytes) { spent_ += bytes; }

  // The value of key in map, merged mappings included.
  yaml_node_t* Member(yaml_node_t* map, std::string_view key, int depth = 0) {
    yaml_node_pair_t* pairs = map->data.mapping.pairs.start;
    yaml_node_pair_t* end = map->data.mapping.pairs.top;
    // Each lookup costs 16 per pair scanned, so aliases that make many mappings reachable use up
    // the budget even when no text is copied.
    Charge(16 * static_cast<size_t>(end - pairs));
    // The mapping's own keys win over merged ones. Only when none matches are the << keys
    // followed, searching a mapping, or each mapping of a list in order.
    for (yaml_node_pair_t* p = pairs; p < end; ++p) {
      yaml_node_t* k = Node(p->key);
      if (k != nullptr && k->type == YAML_SCALAR_NODE && ScalarText(k) == key) return Node(p->value);
    }
    // depth bounds merge chains, including a mapping that reaches itself.
    if (depth >= kMaxMergeDepth || over()) return nullptr;
    for (yaml_node_pair_t* p = pairs; p < end; ++p) {
      yaml_node_t* k = Node(p->key);
      // Only a plain << merges; a quoted "<<" is an ordinary key.
      if (k == nullptr || k->type != YAML_SCALAR_NODE || ScalarText(k) != "<<" ||
          k->data.scalar.style != YAML_PLAIN_SCALAR_STYLE) {
        continue;
      }
      yaml_node_t* v = Node(p->value);
      if (v == nullptr) continue;
      if (v->type == YAML_MAPPING_NODE) {
        if (yaml_node_t* found = Member(v, key, depth + 1)) return found;
      } else if (v->type == YAML_SEQUENCE_NODE) {
        for (yaml_node_item_t* it = v->data.sequence.items.start; it < v->data.sequence.items.top;
             ++it) {
          yaml_node_t* m = Node(*it);
          if (m == nullptr || m->type != YAML_MAPPING_NODE) continue;
          if (yaml_node_t* found = Member(m, key, depth + 1)) return found;
        }
      }
    }
    return nullptr;
  }

  void Problem(yaml_node_t* at, std::string message) {
    out_->problems.push_back({std::move(message), group_, Offset(at->start_mark)});
  }

  void Group(yaml_node_t* g) {
    // group_ is cleared first, so the problems of a group without a scalar name carry an empty
    // group.
    group_.clear();
    if (g == nullptr || g->type != YAML_MAPPING_NODE) {
      if (g != nullptr) Problem(g, "a group is not a mapping with \"name\" and \"rules\"");
      return;
    }
    yaml_node_t* name = Member(g, "name");
    if (name != nullptr && name->type == YAML_SCALAR_NODE) group_ = ScalarText(name);
    Charge(group_.size());
    if (name == nullptr || name->type != YAML_SCALAR_NODE) Problem(g, "a group has no \"name\"");
    yaml_node_t* rules = Member(g, "rules");
    if (rules == nullptr) return;  // a group may be empty
    if (rules->type != YAML_SEQUENCE_NODE) return Problem(rules, "\"rules\" is not a list");
    for (yaml_node_item_t* it = rules->data.sequence.items.start;
         it < rules->data.sequence.items.top && !over(); ++it) {
      RuleAt(Node(*it));
    }
  }

  void RuleAt(yaml_node_t* r) {
    if (r == nullptr) return;
    if (r->type != YAML_MAPPING_NODE) return Problem(r, "a rule is not a mapping");
    yaml_node_t* alert = Member(r, "alert");
    yaml_node_t* record = Member(r, "record");
    yaml_node_t* expr = Member(r, "expr");
    yaml_node_t* name = alert != nullptr ? alert : record;
    // What a rule would copy (the group name, the rule name and expr lengths) is charged before
    // anything is copied.
    size_t size = group_.size() + (name != nullptr && name->type == YAML_SCALAR_NODE
                                       ? name->data.scalar.length
                                       : 0) +
                  (expr != nullptr && expr->type == YAML_SCALAR_NODE ? expr->data.scalar.length : 0);
    Charge(size);
    if (over()) return;  // nothing of it is copied
    Rule rule;
    rule.group = group_;
    rule.offset = Offset(r->start_mark);
    // With neither key present the kind still reads record; the missing name is reported below.
    rule.kind = alert != nullptr ? "alert" : "record";
    if (name != nullptr && name->type == YAML_SCALAR_NODE) rule.name = ScalarText(name);
    if (expr != nullptr && expr->type == YAML_SCALAR_NODE) {
      rule.hasExpr = true;
      ScalarSource& s = rule.expr;
      s.value = ScalarText(expr);
      // The marks are turned into byte offsets so the expression can be found again in the text.
      s.start = Offset(expr->start_mark);
      s.end = Offset(expr->end_mark);
      switch (expr->data.scalar.style) {
        case YAML_SINGLE_QUOTED_SCALAR_STYLE:
          s.style = ScalarStyle::kSingleQuoted;
          break;
        case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
          s.style = ScalarStyle::kDoubleQuoted;
          break;
        case YAML_LITERAL_SCALAR_STYLE:
          s.style = ScalarStyle::kLiteral;
          break;
        case YAML_FOLDED_SCALAR_STYLE:
          s.style = ScalarStyle::kFolded;
          break;
        default:
          s.style = ScalarStyle::kPlain;
      }
    }
    // who names the rule in problems, for example "alert (unnamed)" when the name is missing or
    // not a scalar.
    std::string who = rule.kind + " " + (rule.name.empty() ? "(unnamed)" : rule.name);
    if (name == nullptr) {
      Problem(r, "a rule has neither \"alert\" nor \"record\"");
    } else if (alert != nullptr && record != nullptr) {
      Problem(r, "a rule has both \"alert\" and \"record\"");
    } else if (name->type != YAML_SCALAR_NODE) {
      Problem(name, "the name of " + rule.kind + " is not a string");
    }
    if (expr == nullptr) {
      Problem(r, who + " has no \"expr\"");
    } else if (expr->type != YAML_SCALAR_NODE) {
      Problem(expr, "the \"expr\" of " + who + " is not a string");
    }
    // Only a rule with a scalar expr is kept; any other rule leaves only its problems.
    if (rule.hasExpr) out_->rules.push_back(std::move(rule));
  }

  const FileText& file_;
  yaml_document_t* doc_;
  RulesFile* out_;
  std::string group_;
  const size_t budget_;
  size_t spent_ = 0;
};

// Every key given twice in one mapping of the document. Each node once,
// however many aliases reach it.
void FindDuplicateKeys(const FileText& file, yaml_document_t* doc, RulesFile* out) {
  struct Key {
    std::string_view text;
    const yaml_node_t* node;
  };
  std::vector<Key> keys;
  for (yaml_node_t* n = doc->nodes.start; n < doc->nodes.top; ++n) {
    if (n->type != YAML_MAPPING_NODE) continue;
    keys.clear();
    for (yaml_node_pair_t* p = n->data.mapping.pairs.start; p < n->data.mapping.pairs.top; ++p) {
      const yaml_node_t* k = yaml_document_get_node(doc, p->key);
      if (k != nullptr && k->type == YAML_SCALAR_NODE) keys.push_back({ScalarText(k), k});
    }
    // In the order written: the second of two is the one reported.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.text < b.text; });
    // After the stable sort, equal keys sit next to each other in the order written. Each repeat
    // is reported against the one before it, so three copies of a key give two problems. The line
    // shown is 1-based because marks are 0-based.
    for (size_t i = 1; i < keys.size(); ++i) {
      if (keys[i].text != keys[i - 1].text) continue;
      const yaml_mark_t& first = keys[i - 1].node->start_mark;
      const yaml_mark_t& again = keys[i].node->start_mark;
      out->problems.push_back({"the key \"" + std::string(keys[i].text) + "\" is given twice (" +
                                   "first at line " + std::to_string(first.line + 1) + ")",
                               "", file.OffsetOf(again.line, again.column)});
    }
  }
}

}  // namespace

bool LoadRulesFile(const FileText& file, RulesFile* out, std::string* message, size_t* offset) {
  const std::string& text = file.text();
  // Loaded owns the parser and the document, so every return below frees them.
  auto loaded = std::make_unique<Loaded>();
  yaml_parser_set_input_string(&loaded->parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  // A reader error supplies a byte offset directly; any other failure gives a mark, which OffsetOf
  // converts.
  auto fail = [&](const YamlLoad& r) {
    if (r.status == YamlLoad::kTooDeep) {
      *message = "flow collections nested deeper than " + std::to_string(kMaxFlowDepth) +
                 " levels; the file is not read";
    } else {
      *message = "invalid YAML: " + r.message;
    }
    *offset = r.atByte ? r.offset : file.OffsetOf(r.mark.line, r.mark.column);
    return false;
  };
  YamlLoad first = LoadYamlDocument(&loaded->parser, &loaded->document, kMaxFlowDepth);
  if (first.status != YamlLoad::kDocument && first.status != YamlLoad::kEndOfStream) {
    return fail(first);
  }
  if (first.status == YamlLoad::kEndOfStream) return true;  // an empty file holds no rules
  // From here on, the destructor deletes the document.
  loaded->haveDocument = true;
  // Duplicate keys are checked before the walk, so their problems come first in out->problems.
  FindDuplicateKeys(file, &loaded->document, out);
  Walker walker(file, &loaded->document, out);
  // Going over the budget rejects the whole file with npos as the offset. Rules and problems
  // already added stay in out.
  if (!walker.Root(yaml_document_get_root_node(&loaded->document))) {
    *message = "aliases expand the rules to more than " + std::to_string(walker.budget()) +
               " bytes (" + std::to_string(kExpansionPerByte) +
               " times the file, and 1 MiB); the file is not read";
    *offset = std::string::npos;
    return false;
  }
  // A second document would be ignored by every reader of rule files.
  yaml_document_t next;
  // The next document is loaded only to see whether there is one; a load failure there still fails
  // the file.
  YamlLoad second = LoadYamlDocument(&loaded->parser, &next, kMaxFlowDepth);
  if (second.status != YamlLoad::kDocument && second.status != YamlLoad::kEndOfStream) {
    return fail(second);
  }
  if (second.status == YamlLoad::kDocument) {
    // A second document with no root adds no problem. One with a root is reported at its start,
    // and then it is freed.
    if (yaml_node_t* extra = yaml_document_get_root_node(&next)) {
      out->problems.push_back({"a rule file holds one YAML document; this one is not read", "",
                               file.OffsetOf(extra->start_mark.line, extra->start_mark.column)});
    }
    yaml_document_delete(&next);
  }
  return true;
}

}  // namespace promsplit::cli

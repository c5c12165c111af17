/*
 * Loads a rule file one YAML document at a time and hands each document to a single
 * StructureWalker, which fills out with rules and findings. Before the walk, each document's
 * mappings are scanned for keys given twice. Loaded owns the parser and the current document, so
 * every return path frees them. The load stops with false on invalid YAML, on flow nesting deeper
 * than the limit, or when the walker's expansion budget runs out. Findings from earlier documents
 * stay in out.
 */
#include "rules/rules_file.h"

#include <yaml.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "rules/structure.h"
#include "rules/yaml_load.h"

namespace promsplit::cli {

namespace {

// The loaded document, released with the parser on scope exit.
struct Loaded {
  yaml_parser_t parser;
  yaml_document_t document;
  // Set only while a document is loaded and not yet deleted, so the destructor never deletes a
  // document twice or deletes one that was never loaded.
  bool haveDocument = false;
  Loaded() { yaml_parser_initialize(&parser); }
  ~Loaded() {
    if (haveDocument) yaml_document_delete(&document);
    yaml_parser_delete(&parser);
  }
  // A copy would free the same parser and document a second time.
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
};

std::string_view ScalarText(const yaml_node_t* n) {
  return std::string_view(reinterpret_cast<const char*>(n->data.scalar.value),
                          n->data.scalar.length);
}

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
      // Only scalar keys are compared; mapping or sequence keys, and keys that do not resolve, are
      // left out.
      if (k != nullptr && k->type == YAML_SCALAR_NODE) keys.push_back({ScalarText(k), k});
    }
    // In the order written: the second of two is the one reported.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.text < b.text; });
    // With three copies of "a", two findings result: the second copy names the first, and the
    // third copy names the second.
    for (size_t i = 1; i < keys.size(); ++i) {
      if (keys[i].text != keys[i - 1].text) continue;
      const yaml_mark_t& first = keys[i - 1].node->start_mark;
      const yaml_mark_t& again = keys[i].node->start_mark;
      Finding f;
      f.message = "the key \"" + std::string(keys[i].text) + "\" is given twice (first at line " +
                  std::to_string(first.line + 1) + ")";
      f.offset = file.OffsetOf(again.line, again.column);
      out->findings.push_back(std::move(f));
    }
  }
}

}  // namespace

bool LoadRulesFile(const FileText& file, RulesFile* out, std::string* message, size_t* offset) {
  const std::string& text = file.text();
  // Owned by a unique_ptr so that every return below destroys the parser and any document still
  // held.
  auto loaded = std::make_unique<Loaded>();
  yaml_parser_set_input_string(&loaded->parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  // One walker serves every document, so its expansion budget and its record of repeated rules
  // cover the whole file.
  StructureWalker walker(file, out);
  // Each document is walked and let go before the next is loaded.
  for (;;) {
    YamlLoad r = LoadYamlDocument(&loaded->parser, &loaded->document, kMaxFlowDepth);
    if (r.status == YamlLoad::kEndOfStream) return true;
    if (r.status != YamlLoad::kDocument) {
      if (r.status == YamlLoad::kTooDeep) {
        *message = "flow collections nested deeper than " + std::to_string(kMaxFlowDepth) +
                   " levels; the file is not read";
      } else {
        *message = "invalid YAML: " + r.message;
      }
      *offset = r.atByte ? r.offset : file.OffsetOf(r.mark.line, r.mark.column);
      return false;
    }
    loaded->haveDocument = true;
    // Duplicate-key findings for a document come before the walker's findings for it.
    FindDuplicateKeys(file, &loaded->document, out);
    bool within = walker.Document(&loaded->document);
    // Each document is deleted before the next one loads, so at most one is held at a time.
    yaml_document_delete(&loaded->document);
    loaded->haveDocument = false;
    if (!within) {
      *message = "aliases expand the rules to more than " + std::to_string(walker.budget()) +
                 " bytes (" + std::to_string(kExpansionPerByte) +
                 " times the file, and 1 MiB); the file is not read";
      *offset = std::string::npos;
      return false;
    }
  }
}

}  // namespace promsplit::cli

/*
 * Parses the library's JSON document back into Node records with a reader that matches exact
 * member text rather than general JSON. Reader walks a string_view with one cursor: Expect
 * consumes a literal only on an exact match, String scans to the closing quote while skipping each
 * escaped character, and Modifier reads an op/args object. ReadDocument drives these in a fixed
 * member order with an explicit stack, appending nodes in preorder so the root is index 0.
 * AppendUnescaped undoes JSON escapes, both for String and for callers that slice a code out of
 * the document themselves.
 */
#include "document.h"

#include "base/hex.h"
#include "base/utf8.h"

namespace promsplit::cli {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  bool Expect(std::string_view word) {
    // A mismatch leaves the cursor where it was, so a caller can try another literal next, as
    // Modifier does with "null" and then "[".
    if (s_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  // A JSON string: its body into *body (escapes undone) unless body is null,
  // and where the body stands into *at and *size unless at is null.
  bool String(std::string* body, size_t* at = nullptr, size_t* size = nullptr) {
    if (!Expect("\"")) return false;
    size_t from = at_;
    // A backslash skips the character after it, so an escaped quote does not end the string.
    for (; at_ < s_.size() && s_[at_] != '"'; ++at_) {
      if (s_[at_] == '\\') ++at_;
    }
    // No closing quote before the end of the text.
    if (at_ >= s_.size()) return false;
    if (body != nullptr) AppendUnescaped(s_.substr(from, at_ - from), *body);
    // at and size are written together, so size must be non-null whenever at is.
    if (at != nullptr) *at = from, *size = at_ - from;
    ++at_;
    return true;
  }
  bool Modifier(cli::Modifier* m) {
    if (!Expect("{\"op\":") || !String(&m->op) || !Expect(",\"args\":")) return false;
    // "args":null leaves hasArgs false, which tells it apart from an empty list.
    if (Expect("null")) return Expect("}");
    m->hasArgs = true;
    if (!Expect("[")) return false;
    if (Expect("]")) return Expect("}");
    do {
      // Elements are read one per comma until no comma follows.
      if (!String(&m->args.emplace_back())) return false;
    } while (Expect(","));
    return Expect("]") && Expect("}");
  }
  bool AtEnd() const { return at_ == s_.size(); }
  size_t at() const { return at_; }

 private:
  std::string_view s_;
  size_t at_ = 0;
};

}  // namespace

bool ReadDocument(std::string_view doc, std::vector<Node>* nodes) {
  nodes->clear();
  Reader r(doc);
  // Each open node waits for its left child, then its right child; a child
  // is read in full (pushed) before its parent goes on.
  struct Open {
    size_t node;
    int next;  // 0: read "left", 1: read "right", 2: read the rest
  };
  std::vector<Open> stack;
  // Reads a node's opening up to its is_binary_op flag, appends the node and pushes it with next
  // at 0; its index in nodes is its place in preorder.
  auto begin = [&]() -> bool {
    if (!r.Expect("{\"is_binary_op\":")) return false;
    Node n;
    if (r.Expect("true")) {
      n.split = true;
    } else if (!r.Expect("false")) {
      return false;
    }
    nodes->push_back(std::move(n));
    stack.push_back({nodes->size() - 1, 0});
    return true;
  };
  if (!begin()) return false;
  while (!stack.empty()) {
    // top refers into stack, which begin() may grow, so index is copied and top.next advanced
    // before begin() is called.
    Open& top = stack.back();
    size_t index = top.node;
    if (top.next < 2) {
      bool left = top.next == 0;
      ++top.next;
      if (!r.Expect(left ? ",\"left\":" : ",\"right\":")) return false;
      // A null child keeps the default index 0.
      if (r.Expect("null")) continue;
      // The child will land at this index, since begin() appends it.
      size_t child = nodes->size();
      if (!begin()) return false;
      // The parent is looked up again, as appending the child may have moved the nodes vector.
      Node& parent = (*nodes)[index];
      (left ? parent.left : parent.right) = child;
      continue;
    }
    // Both children are finished, so the node's remaining members follow in their fixed order.
    Node& n = (*nodes)[index];
    if (!r.Expect(",\"op\":") || !r.String(&n.op) || !r.Expect(",\"group_modifier\":") ||
        !r.Modifier(&n.group) || !r.Expect(",\"join_modifier\":") || !r.Modifier(&n.join) ||
        !r.Expect(",\"code\":") || !r.String(n.split ? nullptr : &n.code, &n.codeAt, &n.codeSize)) {
      return false;
    }
    // end is the offset of the node's closing brace, where a member can later be inserted.
    n.end = r.at();
    if (!r.Expect("}")) return false;
    stack.pop_back();
  }
  // Any text after the root's closing brace makes the document invalid.
  return r.AtEnd();
}

void AppendUnescaped(std::string_view s, std::string& out) {
  size_t i = 0;
  while (i < s.size()) {
    // With no backslash left, slash is npos and the substr appends the rest; a backslash as the
    // last character ends the text with nothing more appended.
    size_t slash = s.find('\\', i);
    out.append(s.substr(i, slash - i));
    if (slash == std::string_view::npos || slash + 1 == s.size()) return;
    char e = s[slash + 1];
    i = slash + 2;
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'u': {
        // The document writes \uXXXX only for code points below U+10000.
        char32_t r = 0;
        for (int k = 0; k < 4 && i < s.size(); ++k, ++i) {
          r = r << 4 | static_cast<char32_t>(FromHex(s[i]) & 0xF);
        }
        AppendRune(out, r);
        break;
      }
      default:
        out += e;  // \" \\ \/
    }
  }
}

}  // namespace promsplit::cli

// Plain text: the bytes that both text rules of a document leave as they
// stand, so that text made of them alone goes into a quoted string of a
// code, and into the document's JSON string around it, byte for byte. The
// lexer's plain string literals and the renderer's plain values are copied
// without another look at their bytes, so every table that tells such text
// is built from this one.
#ifndef PROMSPLIT_BASE_PLAIN_TEXT_H_
#define PROMSPLIT_BASE_PLAIN_TEXT_H_

#include "base/json.h"
#include "base/quote.h"

namespace promsplit {

// Printable ASCII but for the quote, the backslash, "<", ">" and "&".
constexpr bool isPlainTextByte(unsigned char c) {
  return isQuotedAsItStands(c) && isJsonAsItStands(c);
}

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_PLAIN_TEXT_H_

// libFuzzer target for the rule-file reader that `promsplit check` and
// `explain --rule` run on files of unknown origin. Beyond "no crash, no
// leak, no hang" (the sanitizers and libFuzzer's timeout see to those)
// every input must keep these properties:
//
//  1. A file that cannot be read says where it failed at a byte of the
//     file, or nowhere in particular.
//  2. Every finding stands at a byte of the file or at the whole file, and
//     the position report turns it into a line and a column of that file.
//  3. Every rule's expr is a range of the file, and every byte of its
//     value traces back into that range: a place in the expression becomes
//     a place of the scalar it was read from.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rules/file_text.h"
#include "rules/rules_file.h"
#include "rules/scalar_source.h"

namespace {

using promsplit::cli::FileText;

void Check(bool ok, const char* what, size_t a = 0, size_t b = 0) {
  if (ok) return;
  std::fprintf(stderr, "\n*** property failed: %s (%zu, %zu)\n", what, a, b);
  std::abort();
}

void CheckPlace(const FileText& file, size_t offset) {
  size_t n = file.text().size();
  Check(offset <= n, "a place past the end of the file", offset, n);
  size_t line = 0, column = 0;
  file.PositionOf(offset, &line, &column);
  Check(line >= 1 && column >= 1, "a place without a line and column", line, column);
  std::string_view text = file.Line(line);
  Check(text.empty() || (text.data() >= file.text().data() &&
                         text.data() + text.size() <= file.text().data() + n),
        "a line outside the file", line, text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FileText file{std::string(reinterpret_cast<const char*>(data), size)};
  promsplit::cli::RulesFile rules;
  std::string message;
  size_t offset = 0;
  if (!promsplit::cli::LoadRulesFile(file, &rules, &message, &offset)) {
    Check(!message.empty(), "a failure without a message");
    if (offset != std::string::npos) CheckPlace(file, offset);
    return 0;
  }
  for (const promsplit::cli::Finding& f : rules.findings) {
    Check(!f.message.empty(), "a finding without a message");
    if (f.offset != promsplit::cli::kWholeFile) CheckPlace(file, f.offset);
  }
  for (const promsplit::cli::Rule& r : rules.rules) {
    const promsplit::cli::ScalarSource& e = r.expr;
    Check(e.start <= e.end && e.end <= size, "an expr outside the file", e.start, e.end);
    size_t n = e.value.size();
    // Every byte of short values, a sample of long ones.
    size_t step = n <= 256 ? 1 : n / 64;
    for (size_t k = 0; k <= n; k += step) {
      size_t at = promsplit::cli::SourceOffset(file.text(), e, k);
      Check(e.start <= at && at <= e.end, "a byte of the expr traced outside its scalar", k, at);
    }
    CheckPlace(file, r.offset);
  }
  return 0;
}

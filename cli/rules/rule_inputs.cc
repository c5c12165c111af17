/*
 * Turns the check command's arguments into the list of rule files to open, and reads one such
 * file. ExpandRuleInputs passes "-" and every path that is not a directory through unchanged, so a
 * missing file fails later, when it is read. A directory becomes its *.yml and *.yaml regular
 * files sorted by path, or a single entry that carries the error. ReadRuleFile reads the bytes
 * with ReadFile, then hands them to DecodeUtf16.
 */
#include "rules/rule_inputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "read_file.h"
#include "rules/utf16.h"

namespace promsplit::cli {
namespace {

namespace fs = std::filesystem;

bool IsRuleFileName(const fs::path& p) {
  std::string ext = p.extension().string();
  return ext == ".yml" || ext == ".yaml";
}

}  // namespace

std::vector<RuleInput> ExpandRuleInputs(const std::vector<std::string>& args) {
  std::vector<RuleInput> out;
  for (const std::string& arg : args) {
    std::error_code ec;
    // With an error code, is_directory returns false when the path cannot be examined, so such a
    // path is passed on as a file and its read reports the cause.
    if (arg == "-" || !fs::is_directory(arg, ec)) {
      out.push_back({arg, ""});
      continue;
    }
    // Links to files are followed, links to directories are not (a link
    // back up would go round for good).
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(arg, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code statError;
      // A failed status lookup is ignored: that entry counts as not a regular file and is skipped,
      // and the walk goes on.
      if (IsRuleFileName(it->path()) && it->is_regular_file(statError)) {
        found.push_back(it->path().string());
      }
    }
    // An error while iterating drops every file found so far under this argument; the whole
    // directory becomes one entry that carries the error.
    if (ec) {
      out.push_back({arg, "cannot read the directory: " + ec.message()});
      continue;
    }
    // Sorting by byte order makes the order independent of how the directory lists its entries.
    std::sort(found.begin(), found.end());
    for (std::string& f : found) out.push_back({std::move(f), ""});
  }
  return out;
}

bool ReadRuleFile(const std::string& path, std::string* text, std::string* why) {
  if (!ReadFile(path, text, why)) {
    *why = "cannot read the file: " + *why;
    return false;
  }
  // Decoding errors come back without the "cannot read" prefix.
  return DecodeUtf16(text, why);
}

}  // namespace promsplit::cli

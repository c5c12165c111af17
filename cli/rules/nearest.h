// The known word nearest to a misspelled one, for "did you mean ...?".
#ifndef PROMSPLIT_CLI_RULES_NEAREST_H_
#define PROMSPLIT_CLI_RULES_NEAREST_H_

#include <initializer_list>
#include <string_view>
#include <vector>

namespace promsplit::cli {

// The candidate nearest to word: one within a few edits (a third of its
// length, at least one; a swap of two neighbours is one edit), or one that
// starts with word or that word starts with. "" when none is near.
std::string_view NearestWord(std::string_view word,
                             const std::vector<std::string_view>& candidates);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULES_NEAREST_H_

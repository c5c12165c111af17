// What the tool says of its own command line, the same way for each of its
// three commands (promsplit, promsplit check, promsplit explain): a help
// text on stdout that starts with the command's usage lines, lists every
// option and ends with the exit statuses; the version; and a usage error,
// one line on stderr and exit status 2.
#ifndef PROMSPLIT_CLI_USAGE_H_
#define PROMSPLIT_CLI_USAGE_H_

#include <string_view>

namespace promsplit::cli {

enum class Command { kSplit, kCheck, kExplain };

// Prints the command's help; returns 0.
int PrintHelp(Command command);

// Prints "promsplit VERSION"; returns 0.
int PrintVersion();

// Prints "promsplit[ SUBCOMMAND]: PROBLEM (see promsplit[ SUBCOMMAND] --help)",
// the problem escaped for the terminal (it quotes the arguments); returns 2.
int UsageError(Command command, std::string_view problem);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_USAGE_H_

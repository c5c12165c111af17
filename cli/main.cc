// promsplit: prints the split tree of queries (as the library's JSON
// document, canonical text or an outline) and checks rule files. See
// options.cc for the command line and the README for its modes.
//
// It links the library's core, not the shared library, so that an error's
// position and the canonical text of a whole query come from the splitter
// itself (SplitWithFacts, with the facts of every node), while every
// document and message stays exactly what the C boundary gives.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string_view>

#include "check.h"
#include "explain.h"
#include "options.h"
#include "output.h"
#include "run.h"
#include "tree.h"

int main(int argc, char** argv) {
  using namespace promsplit::cli;
  try {
    if (argc > 1 && std::string_view(argv[1]) == "explain") return RunExplain(argc, argv);
    Options opts;
    if (std::optional<int> done = ParseArgs(argc, argv, &opts)) return *done;
    if (!opts.width) {
      // People at a terminal see leaves cut to its width; a pipe or a file
      // gets them whole.
      winsize ws{};
      opts.width = 0;
      if (::isatty(STDOUT_FILENO) != 0) {
        bool told = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0;
        opts.width = told ? ws.ws_col : kTreeWidth;
      }
    }
    Output out;
    int status;
    switch (opts.input) {
      case Input::kQuery:
      case Input::kFile:
        status = RunSingle(opts, out);
        break;
      case Input::kCheck:
        status = RunCheck(opts, out);
        break;
      default:
        status = RunBatch(opts, out);
    }
    if (!out.Flush()) {
      ReportWriteError(out);
      return status > 1 ? status : 1;
    }
    return status;
  } catch (const std::bad_alloc&) {
    // The splitter reports its own lack of memory as a failed query; this
    // is the tool's (reading input, drawing a tree).
    std::fputs("promsplit: out of memory\n", stderr);
    return 2;
  }
}

#include "facts/hints.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/format.h"
#include "base/utf8.h"
#include "query/scanning/ident.h"

namespace promsplit::facts {
namespace {

// "LINE:COLUMN" of a byte offset: lines split at line feeds, columns in
// characters, an invalid byte counting as one.
std::string PlaceOf(std::string_view text, size_t offset) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size();) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
      ++i;
      continue;
    }
    i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : DecodeRune(text.substr(i)).width;
    ++column;
  }
  return Sprintf("%d:%d", {line, column});
}

// The index of the quote that closes the string literal opening at
// q[open] (q.size() when none does); backquotes have no escapes.
size_t StringEnd(std::string_view q, size_t open) {
  char quote = q[open];
  size_t i = open + 1;
  for (; i < q.size() && q[i] != quote; ++i) {
    if (q[i] == '\\' && quote != '`') ++i;
  }
  return std::min(i, q.size());
}

bool IsQuote(char c) {
  return c == '"' || c == '\'' || c == '`';
}

// The brackets of the query, outside string literals and comments.
struct Bracket {
  char c;
  size_t at;
};

struct BracketScan {
  std::vector<Bracket> open;  // left open at the end, outermost first
  // The first closing bracket that matches no opener (opener.c == 0) or
  // another opener than its own.
  Bracket badClose{0, 0};
  Bracket badOpener{0, 0};
};

char Closer(char open) {
  return open == '(' ? ')' : open == '[' ? ']' : '}';
}

BracketScan ScanBrackets(std::string_view q) {
  BracketScan s;
  for (size_t i = 0; i < q.size(); ++i) {
    char c = q[i];
    if (IsQuote(c)) {
      i = StringEnd(q, i);
      continue;
    }
    if (c == '#') {
      while (i < q.size() && q[i] != '\n') ++i;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      s.open.push_back({c, i});
      continue;
    }
    if (c != ')' && c != ']' && c != '}') continue;
    if (!s.open.empty() && Closer(s.open.back().c) == c) {
      s.open.pop_back();
      continue;
    }
    if (s.badClose.c == 0) {
      s.badClose = {c, i};
      if (!s.open.empty()) s.badOpener = s.open.back();
    }
    return s;
  }
  return s;
}

// Nothing but whitespace and comments from offset on.
bool AtEnd(std::string_view q, size_t offset) {
  for (size_t i = offset; i < q.size(); ++i) {
    if (q[i] == '#') {
      while (i < q.size() && q[i] != '\n') ++i;
      continue;
    }
    if (!isSpaceChar(q[i])) return false;
  }
  return true;
}

// The position of s in q outside string literals, or npos.
size_t FindOutsideStrings(std::string_view q, std::string_view s) {
  for (size_t i = 0; i < q.size(); ++i) {
    if (IsQuote(q[i])) {
      i = StringEnd(q, i);
      continue;
    }
    if (q.substr(i).starts_with(s)) return i;
  }
  return std::string_view::npos;
}

struct Context {
  const HintInput& in;
  BracketScan brackets;
};

using Rule = bool (*)(const Context&, std::string*);

// {{ $labels.x }}, {{ .Value }}: the text of an alert's annotations, which
// the alerting side fills in; a query cannot hold it. Two braces before
// anything else ("{{job="a"}") are a typo, not a template.
bool TemplateText(const Context& c, std::string* hint) {
  std::string_view q = c.in.query;
  size_t at = FindOutsideStrings(q, "{{");
  if (at == std::string_view::npos) return false;
  size_t i = at + 2;
  while (i < q.size() && (isSpaceChar(q[i]) || q[i] == '-')) ++i;
  if (i == q.size() || (q[i] != '$' && q[i] != '.')) return false;
  *hint = Sprintf(
      "\"{{ ... }}\" at %s is alert template text, which belongs in annotations and labels, "
      "not in a query: write the value it stands for",
      {PlaceOf(c.in.query, at)});
  return true;
}

// $__rate_interval, $job, ${job}: a dashboard fills these in before the
// query runs.
bool DashboardVariable(const Context& c, std::string* hint) {
  std::string_view q = c.in.query;
  size_t at = FindOutsideStrings(q, "$");
  if (at == std::string_view::npos) return false;
  size_t end = at + 1;
  if (end < q.size() && q[end] == '{') {
    while (end < q.size() && q[end] != '}') ++end;
    if (end < q.size()) ++end;
  } else {
    while (end < q.size() && (isIdentChar(q[end]) && q[end] != ':')) ++end;
  }
  std::string_view name = q.substr(at, end - at);
  *hint = Sprintf(
      "\"%s\" at %s is a dashboard variable, which the dashboard replaces before the query "
      "runs: %s",
      {name, PlaceOf(q, at),
       name.find("interval") != std::string_view::npos
           ? "write a duration such as 5m in its place"
           : "write the value it stands for in its place"});
  return true;
}

// rate(x[5m)) or x{a="b"}}: a closing bracket where none is open, or where
// another kind is.
bool StrayClose(const Context& c, std::string* hint) {
  const Bracket& b = c.brackets.badClose;
  if (b.c == 0 || c.in.offset == kNoHintOffset || c.in.offset > b.at) return false;
  std::string_view q = c.in.query;
  const Bracket& o = c.brackets.badOpener;
  if (o.c == 0) {
    *hint = Sprintf("the \"%c\" at %s closes nothing: remove it, or open it before",
                    {b.c, PlaceOf(q, b.at)});
  } else {
    *hint = Sprintf("the \"%c\" at %s is closed by \"%c\" at %s: close it with \"%c\"",
                    {o.c, PlaceOf(q, o.at), b.c, PlaceOf(q, b.at), Closer(o.c)});
  }
  return true;
}

// sum(rate(x[5m]): the query ends with a bracket open.
bool Unclosed(const Context& c, std::string* hint) {
  if (c.brackets.open.empty() || c.brackets.badClose.c != 0) return false;
  if (c.in.offset == kNoHintOffset || !AtEnd(c.in.query, c.in.offset)) return false;
  const Bracket& o = c.brackets.open.back();
  *hint = Sprintf("the \"%c\" at %s is never closed: the query ends before its \"%c\"",
                  {o.c, PlaceOf(c.in.query, o.at), Closer(o.c)});
  return true;
}

// x{a=b}, x{a=5}: a label value must be a string.
bool UnquotedValue(const Context& c, std::string* hint) {
  std::string_view m = c.in.message;
  bool missing = m.starts_with("cannot expand WITH expressions: missing ") &&
                 m.ends_with(" value inside StringExpr");
  bool number = m.starts_with("StringExpr: unexpected token ");
  if (!missing && !number) return false;
  std::string_view q = c.in.query;
  // The value, as written: from the label filter's place, or the token
  // where the parse stopped.
  std::string_view value;
  if (missing && c.in.offset != kNoHintOffset && c.in.placeEnd != kNoHintOffset) {
    std::string_view filter = q.substr(c.in.offset, c.in.placeEnd - c.in.offset);
    size_t op = filter.find_first_of("=~");
    while (op != std::string_view::npos && op + 1 < filter.size() &&
           (filter[op + 1] == '~' || filter[op + 1] == '=')) {
      ++op;
    }
    if (op != std::string_view::npos) value = filter.substr(op + 1);
    while (!value.empty() && isSpaceChar(value.front())) value.remove_prefix(1);
  } else if (number && c.in.offset != kNoHintOffset) {
    size_t end = c.in.offset;
    while (end < q.size() && isIdentChar(q[end])) ++end;
    value = q.substr(c.in.offset, end - c.in.offset);
  }
  if (value.empty()) {
    *hint = "label values are quoted strings, such as job=\"api\"";
  } else {
    *hint = Sprintf("label values are quoted strings: write \"%s\", not %s", {value, value});
  }
  return true;
}

// What to do about the regexp engine's errors that people run into, by the
// engine's own words for them.
struct RegexpAdvice {
  std::string_view error;
  std::string_view advice;
};

constexpr RegexpAdvice kRegexpAdvice[] = {
    {"missing )",
     "a \"(\" opens a group that is never closed; a \"(\" itself is written \\\\( in "
     "double quotes, \\( in backquotes"},
    {"unexpected )",
     "a \")\" closes no group; a \")\" itself is written \\\\) in double quotes, \\) in "
     "backquotes"},
    {"missing ]",
     "a \"[\" opens a character class that is never closed; a \"[\" itself is written \\\\[ "
     "in double quotes, \\[ in backquotes"},
    {"no argument for repetition operator",
     "\"*\", \"+\" or \"?\" follows nothing it could repeat: a regular expression is no "
     "wildcard pattern, and any text is \".*\""},
    {"bad repetition operator",
     "a repetition operator follows another, as in \"**\": any text is \".*\""},
    {"invalid perl operator",
     "the engine has no lookahead or lookbehind (\"(?=\", \"(?!\", \"(?<=\"): match what "
     "must not be there with a second filter, such as l!~\"...\""},
    {"invalid repetition size", "a repetition counts to 1000 at most, as in {1,1000}"},
    {"invalid escape sequence",
     "a backslash escapes a punctuation character or starts a class such as \\d, \\s or "
     "\\pL; in double quotes each backslash of the pattern is written twice"},
    {"invalid character class range",
     "a range runs from a lower character to a higher one, as in [a-z]; a named class is "
     "written [[:alpha:]]"},
    {"trailing \\", "the pattern ends with a lone backslash"},
};

// x{a=~"("}: the pattern of a label filter does not compile. The message
// is "...in NAME=PATTERN: ERROR: ARGUMENT", the pattern quoted: the first
// quote not escaped ends it, and the engine's error follows.
bool InvalidRegexp(const Context& c, std::string* hint) {
  constexpr std::string_view kPrefix = "cannot expand WITH expressions: invalid regexp in ";
  std::string_view m = c.in.message;
  if (!m.starts_with(kPrefix) || c.in.offset == kNoHintOffset) return false;
  size_t open = m.find('"', kPrefix.size());
  if (open == std::string_view::npos) return false;
  size_t close = StringEnd(m, open);
  std::string_view error = m.substr(std::min(close + 1, m.size()));
  if (!error.starts_with(": ")) return false;
  error.remove_prefix(2);
  for (const RegexpAdvice& a : kRegexpAdvice) {
    if (!error.starts_with(a.error)) continue;
    *hint = Sprintf("the regular expression of the filter at %s does not compile: %s",
                    {PlaceOf(c.in.query, c.in.offset), a.advice});
    return true;
  }
  return false;
}

// a = 1: "=" matches label values inside braces; comparing takes "==".
bool SingleEquals(const Context& c, std::string* hint) {
  std::string_view q = c.in.query;
  size_t at = c.in.offset;
  if (at == kNoHintOffset || at >= q.size() || q[at] != '=') return false;
  if (at + 1 < q.size() && (q[at + 1] == '=' || q[at + 1] == '~')) return false;
  *hint = Sprintf(
      "\"=\" at %s compares nothing: write \"==\" to compare; \"=\" matches a label value "
      "only inside braces, as in x{job=\"api\"}",
      {PlaceOf(q, at)});
  return true;
}

bool IsDurationUnit(char c) {
  return c == 's' || c == 'm' || c == 'h' || c == 'd' || c == 'w' || c == 'y' || c == 'i';
}

// 5mm, 5 m, 1hh: the parse stopped at unit letters glued to (or just
// after) a number or a duration.
bool MistypedDuration(const Context& c, std::string* hint) {
  std::string_view q = c.in.query;
  size_t at = c.in.offset;
  if (at == kNoHintOffset || at >= q.size() || !isFirstIdentChar(q[at])) return false;
  size_t before = at;
  while (before > 0 && isSpaceChar(q[before - 1])) --before;
  // The number and units before the stop.
  size_t start = before;
  while (start > 0 &&
         (IsDurationUnit(q[start - 1]) || isDecimalChar(q[start - 1]) || q[start - 1] == '.')) {
    --start;
  }
  if (start == before || !isDecimalChar(q[start])) return false;
  // The word must be units or a number: "x5 m" is no duration.
  if (start > 0 && isIdentChar(q[start - 1])) return false;
  // What follows must be units too: "1 b" is a number and a name.
  size_t end = at;
  while (end < q.size() && isIdentChar(q[end]) && q[end] != ':') ++end;
  for (size_t i = at; i < end; ++i) {
    if (!IsDurationUnit(q[i])) return false;
  }
  std::string_view word = q.substr(start, end - start);
  *hint = Sprintf(
      "\"%s\" at %s is not a duration: write a number and a unit (ms, s, m, h, d, w, y), "
      "with no space, such as 5m or 1h30m",
      {word, PlaceOf(q, start)});
  return true;
}

// The rules, the first that applies giving the hint. Pasted text first:
// it breaks the query in ways the other rules would misread.
constexpr std::array<Rule, 8> kRules = {
    TemplateText,  DashboardVariable, StrayClose,   Unclosed,
    UnquotedValue, InvalidRegexp,     SingleEquals, MistypedDuration,
};

}  // namespace

std::string FindHint(const HintInput& in) {
  Context c{in, ScanBrackets(in.query)};
  std::string hint;
  for (Rule rule : kRules) {
    if (rule(c, &hint)) return hint;
  }
  return {};
}

}  // namespace promsplit::facts

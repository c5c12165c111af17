/*
 * Asks the Prometheus HTTP API for one query's answer and sums up the reply. QueryRequest builds a
 * form body for /api/v1/query, or /api/v1/query_range when when.range is set. ReadAnswer parses
 * the reply with simdjson and hands data.result to AnswerReader, which counts series and samples
 * per step, keeps the labels of instant results, and tracks the least and greatest value. On any
 * failure the answer is reset and holds only error.
 */
#include "query_api.h"

#include <simdjson.h>

#include <cmath>
#include <cstdlib>

#include "time_text.h"

namespace promsplit::cli {
namespace {

void AppendFormValue(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : s) {
    unsigned char b = static_cast<unsigned char>(c);
    // Percent-encodes every byte but letters, digits and -_.~, in upper-case hex: "a b" becomes
    // "a%20b", and each byte of a UTF-8 character is encoded on its own.
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '_' || b == '.' || b == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
}

// The start of a reply that is not the API's JSON, on one line (each run of
// control characters a space), at most kMax characters, for the message
// that says so.
std::string Excerpt(std::string_view body) {
  constexpr size_t kMax = 80;
  std::string out;
  size_t chars = 0, i = 0;
  bool space = false;
  for (; i < body.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    if (c < 0x20 || c == 0x7F) {
      space = !out.empty();
      continue;
    }
    bool starts = (c & 0xC0) != 0x80;  // a character, not the rest of one
    // kMax counts characters, and a pending space counts as one: with 79 characters out, a space
    // and one more character would make 81, so it stops.
    if (starts && chars + space == kMax) break;
    if (space) out += ' ', ++chars, space = false;
    out += body[i];
    chars += starts;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // The dots appear only when the loop stopped early, not when trailing control characters were
  // dropped.
  if (i < body.size()) out += "...";
  return out;
}

class AnswerReader {
 public:
  AnswerReader(const Evaluation& when, QueryAnswer* answer) : when_(when), a_(*answer) {}

  // One [time, "value"] pair; false when it is not one.
  bool Sample(simdjson::dom::element pair) {
    simdjson::dom::array items;
    double t;
    std::string_view text;
    if (pair.get_array().get(items) || items.size() != 2 || items.at(0).get_double().get(t) ||
        items.at(1).get_string().get(text)) {
      return false;
    }
    if (when_.range) {
      // Each sample goes to the nearest step: with start 60000 ms and step 15000, a sample at
      // 82000 ms gives (22000 + 7500) / 15000 = 1. The ms >= start test is needed because division
      // truncates toward zero.
      int64_t ms = std::llround(t * 1000);
      int64_t k = (ms - when_.startMs() + when_.stepMs / 2) / when_.stepMs;
      if (ms >= when_.startMs() && k >= 0 && static_cast<size_t>(k) < a_.steps.size()) {
        ++a_.steps[static_cast<size_t>(k)];
      }
    }
    Value(text);
    return true;
  }

  void Value(std::string_view text) {
    std::string copy(text);
    // The copy gives strtod a terminated string; strtod also reads "NaN", "+Inf" and "-Inf".
    double v = std::strtod(copy.c_str(), nullptr);
    if (std::isnan(v)) a_.someNaN = true;
    // Comparisons with NaN are false, so a NaN taken first would never be replaced; the first
    // non-NaN value resets both min and max. A NaN after a number never enters min or max, only
    // someNaN.
    if (!a_.hasValues || (std::isnan(a_.min) && !std::isnan(v))) {
      a_.hasValues = true;
      a_.min = a_.max = v;
      a_.minText = a_.maxText = copy;
      return;
    }
    if (v < a_.min) a_.min = v, a_.minText = copy;
    if (v > a_.max) a_.max = v, a_.maxText = copy;
  }

  // A series of a vector or a matrix.
  bool Series(simdjson::dom::element s, bool matrix) {
    simdjson::dom::object metric;
    if (s["metric"].get_object().get(metric)) return false;
    ++a_.series;
    // Labels are read only for instant queries; a range answer counts its series without them.
    if (!when_.range) {
      std::vector<Label>& labels = a_.labels.emplace_back();
      for (auto [name, value] : metric) {
        std::string_view v;
        if (value.get_string().get(v)) return false;
        labels.push_back({std::string(name), std::string(v)});
      }
    }
    if (!matrix) return Sample(s["value"]);
    // A series of native histograms has no "values" and no plain values.
    simdjson::dom::array values;
    // Such a series is still counted in series.
    if (s["values"].get_array().get(values)) return true;
    for (simdjson::dom::element pair : values) {
      if (!Sample(pair)) return false;
    }
    return true;
  }

  bool Result(std::string_view type, simdjson::dom::element result) {
    a_.type = std::string(type);
    // steps is sized before any sample, as Sample counts into it by index; samples outside it are
    // dropped.
    if (when_.range) a_.steps.assign(when_.steps(), 0);
    if (type == "scalar" || type == "string") {
      simdjson::dom::array pair;
      std::string_view text;
      if (result.get_array().get(pair) || pair.size() != 2 || pair.at(1).get_string().get(text)) {
        return false;
      }
      // A scalar or a string is one series; only a scalar's value enters min and max.
      a_.series = 1;
      if (type == "scalar") Value(text);
      return true;
    }
    if (type != "vector" && type != "matrix") return false;
    simdjson::dom::array series;
    if (result.get_array().get(series)) return false;
    for (simdjson::dom::element s : series) {
      if (!Series(s, type == "matrix")) return false;
    }
    return true;
  }

 private:
  const Evaluation& when_;
  QueryAnswer& a_;
};

}  // namespace

// Trailing slashes of server are dropped so that the path is not doubled.
HttpRequest QueryRequest(std::string_view server, std::string_view code, const Evaluation& when) {
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  HttpRequest r;
  r.url = std::string(server) + (when.range ? "/api/v1/query_range" : "/api/v1/query");
  r.form = "query=";
  AppendFormValue(r.form, code);
  if (when.range) {
    r.form += "&start=" + SecondsText(when.startMs()) + "&end=" + SecondsText(when.timeMs) +
              "&step=" + SecondsText(when.stepMs);
  } else {
    r.form += "&time=" + SecondsText(when.timeMs);
  }
  return r;
}

void ReadAnswer(const HttpReply& reply, const Evaluation& when, QueryAnswer* answer) {
  *answer = QueryAnswer{};
  if (reply.failure != HttpReply::Failure::kNone) {
    answer->error = reply.problem;
    return;
  }
  // Status and content type, to say in either message what came back.
  std::string what = "HTTP " + std::to_string(reply.status);
  if (!reply.contentType.empty()) what += ", " + reply.contentType;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  simdjson::dom::object object;
  if (parser.parse(reply.body).get(root) || root.get_object().get(object)) {
    answer->error = "the reply is not JSON (" + what + "): " + Excerpt(reply.body);
    return;
  }
  std::string_view status, text;
  if (object["status"].get_string().get(status)) status = "";
  if (status == "error") {
    if (object["error"].get_string().get(text)) text = "(no message)";
    std::string_view type;
    // errorType is put first only when it is present and not empty.
    answer->error = object["errorType"].get_string().get(type) || type.empty()
                        ? std::string(text)
                        : std::string(type) + ": " + std::string(text);
    return;
  }
  simdjson::dom::element data, result;
  std::string_view type;
  AnswerReader r(when, answer);
  if (status != "success" || object["data"].get(data) ||
      data["resultType"].get_string().get(type) || data["result"].get(result) ||
      !r.Result(type, result)) {
    // The reset drops whatever AnswerReader filled in before it failed, so only error is left.
    std::string_view server = reply.body;
    *answer = QueryAnswer{};
    answer->error = "the reply is not a query result (" + what + "): " + Excerpt(server);
  }
}

}  // namespace promsplit::cli

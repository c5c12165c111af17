// HTTP requests through libcurl: form POSTs to the one server the user
// named, a few at a time, each with its own deadline. Nothing else is
// contacted: proxies from the environment are not used and redirects are
// not followed.
#ifndef PROMSPLIT_CLI_HTTP_CLIENT_H_
#define PROMSPLIT_CLI_HTTP_CLIENT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace promsplit::cli {

struct HttpRequest {
  std::string url;
  std::string form;  // application/x-www-form-urlencoded body
};

struct HttpReply {
  enum class Failure {
    kNone,         // a reply came: status, contentType and body hold it
    kUnreachable,  // no connection could be made (or no TLS session)
    kTimeout,      // connected, but the reply did not come in time
    kOther,        // the transfer broke off, or the reply is too large
  };
  Failure failure = Failure::kNone;
  std::string problem;  // why, when failure is not kNone
  long status = 0;
  std::string contentType;
  std::string body;
};

class HttpClient {
 public:
  // Requests in flight at once.
  static constexpr size_t kInFlight = 4;
  // A reply body larger than this fails (a node that selects millions of
  // series): the tool holds every reply in memory.
  static constexpr size_t kMaxBody = size_t{64} << 20;

  // headers are "Name: value" lines sent with every request; timeoutMs
  // bounds each request from its start to its last byte.
  HttpClient(std::vector<std::string> headers, int64_t timeoutMs);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends every request, at most kInFlight at once; (*replies)[i] answers
  // requests[i].
  void PostAll(const std::vector<HttpRequest>& requests, std::vector<HttpReply>* replies);

 private:
  struct Impl;
  Impl* impl_;
};

// The seconds of a timeout as people write them ("0.5 s", "30 s").
std::string TimeoutText(int64_t ms);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_HTTP_CLIENT_H_

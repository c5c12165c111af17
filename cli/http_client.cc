/*
 * Sends form POSTs through libcurl's multi interface, with at most kInFlight in progress at once.
 * PostAll fills fixed slots with Transfers. Each Transfer ties a curl easy handle to the HttpReply
 * it fills. Impl::Start sets up a handle with the shared header list and timeout. Collect appends
 * body bytes up to kMaxBody. Impl::Finish turns curl's result into a status and content type, or
 * into a classified failure. As each transfer completes, its slot is freed and reused for the next
 * request, and replies stay indexed like their requests.
 */
#include "http_client.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

#include "time_text.h"

namespace promsplit::cli {
namespace {

// Per-request state that the curl callbacks reach through CURLOPT_WRITEDATA and CURLOPT_PRIVATE:
// the handle, the reply being filled, whether Collect cut the body off, and curl's error text
// buffer.
struct Transfer {
  CURL* easy = nullptr;
  HttpReply* reply = nullptr;
  bool tooLarge = false;
  char error[CURL_ERROR_SIZE] = {};
};

// Returning fewer bytes than curl handed over makes curl fail the transfer. The tooLarge flag lets
// Finish report the size limit instead of curl's write error.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  Transfer* t = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  if (t->reply->body.size() + bytes > HttpClient::kMaxBody) {
    t->tooLarge = true;
    return 0;  // ends the transfer
  }
  t->reply->body.append(data, bytes);
  return bytes;
}

// Failures that mean the server cannot be reached at all, rather than that
// one request went wrong.
bool IsUnreachable(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string TimeoutText(int64_t ms) {
  return SecondsText(ms) + " s";
}

// State shared by every request of one client: a single header list, a single timeout, and the
// multi handle that every easy handle joins.
struct HttpClient::Impl {
  curl_slist* headers = nullptr;
  int64_t timeoutMs = 0;
  CURLM* multi = nullptr;

  // The slot owns the new Transfer, while curl keeps only its address. The slot must therefore
  // stay alive until PostAll has removed the handle.
  void Start(const HttpRequest& request, HttpReply* reply, std::unique_ptr<Transfer>& slot) {
    slot = std::make_unique<Transfer>();
    Transfer* t = slot.get();
    t->reply = reply;
    t->easy = curl_easy_init();
    if (t->easy == nullptr) throw std::bad_alloc();
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    // The size is set before CURLOPT_COPYPOSTFIELDS so that curl copies exactly that many bytes of
    // the form and sends it as a POST.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.form.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request.form.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Straight to the server named: no proxy from the environment, no
    // redirect to anywhere else.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // One budget bounds both connecting and the whole transfer.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // An empty string asks for every encoding curl supports and has curl decode the body.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "promsplit/" PROMSPLIT_VERSION);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t);
    curl_multi_add_handle(multi, e);
  }

  void Finish(Transfer* t, CURLcode code) {
    HttpReply& r = *t->reply;
    // Any HTTP status, error statuses included, counts as a reply here and leaves failure at
    // kNone.
    if (code == CURLE_OK) {
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &r.status);
      char* type = nullptr;
      curl_easy_getinfo(t->easy, CURLINFO_CONTENT_TYPE, &type);
      if (type != nullptr) r.contentType = type;
      return;
    }
    // A failed transfer leaves no partial body behind.
    r.body.clear();
    if (t->tooLarge) {
      r.failure = HttpReply::Failure::kOther;
      // kMaxBody shifted right by 20 gives the limit in MiB, here 64.
      r.problem = "the reply is larger than " + std::to_string(kMaxBody >> 20) + " MiB";
      return;
    }
    // curl's error buffer is more specific than the generic text for the code, so it is used when
    // it was filled.
    std::string why = t->error[0] != '\0' ? t->error : curl_easy_strerror(code);
    if (code == CURLE_OPERATION_TIMEDOUT) {
      // Timed out before the request went out: the server never answered
      // the connection.
      curl_off_t sent = 0;
      curl_easy_getinfo(t->easy, CURLINFO_PRETRANSFER_TIME_T, &sent);
      if (sent == 0) {
        r.failure = HttpReply::Failure::kUnreachable;
        r.problem = "no connection within " + TimeoutText(timeoutMs);
      } else {
        r.failure = HttpReply::Failure::kTimeout;
        r.problem = "no reply within " + TimeoutText(timeoutMs);
      }
      return;
    }
    // curl's text names the step that failed; the system's error says why.
    long os = 0;
    curl_easy_getinfo(t->easy, CURLINFO_OS_ERRNO, &os);
    // A system error number, such as one for a refused connection, adds its strerror text in
    // parentheses.
    if (os != 0) why += std::string(" (") + std::strerror(static_cast<int>(os)) + ")";
    r.failure = IsUnreachable(code) ? HttpReply::Failure::kUnreachable : HttpReply::Failure::kOther;
    r.problem = std::move(why);
  }
};

HttpClient::HttpClient(std::vector<std::string> headers, int64_t timeoutMs) : impl_(new Impl) {
  // A function-local static runs curl_global_init once per process, when the first client is
  // built. Its result is not checked further.
  static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialized;
  impl_->timeoutMs = timeoutMs;
  // The server's JSON; no "Expect: 100-continue" wait before a long form.
  headers.insert(headers.begin(), {"Accept: application/json", "Expect:"});
  for (const std::string& h : headers) {
    curl_slist* next = curl_slist_append(impl_->headers, h.c_str());
    if (next == nullptr) throw std::bad_alloc();
    impl_->headers = next;
  }
  impl_->multi = curl_multi_init();
  if (impl_->multi == nullptr) throw std::bad_alloc();
}

HttpClient::~HttpClient() {
  curl_multi_cleanup(impl_->multi);
  curl_slist_free_all(impl_->headers);
  delete impl_;
}

// Every reply is reset first, so each index starts as kNone with an empty body. An empty request
// list returns at once.
void HttpClient::PostAll(const std::vector<HttpRequest>& requests,
                         std::vector<HttpReply>* replies) {
  replies->assign(requests.size(), HttpReply{});
  std::unique_ptr<Transfer> slots[kInFlight];
  size_t next = 0, running = 0;
  auto startNext = [&](std::unique_ptr<Transfer>& slot) {
    impl_->Start(requests[next], &(*replies)[next], slot);
    ++next;
    ++running;
  };
  // This fills up to kInFlight slots, or fewer when there are fewer requests.
  for (auto& slot : slots) {
    if (next == requests.size()) break;
    startNext(slot);
  }
  // curl_multi_perform advances all transfers, and info_read drains the finished ones. Each
  // finished one gets its reply completed and its handle detached and freed before its Transfer is
  // released. The next request then reuses the same slot.
  while (running > 0) {
    int active = 0;
    curl_multi_perform(impl_->multi, &active);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      impl_->Finish(t, msg->data.result);
      curl_multi_remove_handle(impl_->multi, t->easy);
      curl_easy_cleanup(t->easy);
      --running;
      for (auto& slot : slots) {
        if (slot.get() != t) continue;
        slot.reset();
        if (next < requests.size()) startNext(slot);
        break;
      }
    }
    // Waits up to a second for activity on any transfer rather than spinning.
    if (running > 0) curl_multi_poll(impl_->multi, nullptr, 0, 1000, nullptr);
  }
}

}  // namespace promsplit::cli

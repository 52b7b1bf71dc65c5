#include "util/http.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "util/ascii.h"

namespace vovodive::http {
namespace {

using Outcome = std::expected<Response, Failure>;

constexpr long MAX_REDIRECTS = 10;

// What the callbacks learn while one exchange runs.
struct Transfer {
  CURL* handle = nullptr;
  BodyWanted wanted = BodyWanted::no;
  bool follows_redirects = false;
  bool location_seen = false;  // in the head being read
  bool head_complete = false;  // the head of the last response, the one not followed, has come
  std::uint16_t status = 0;
  bool body_complete = true;   // false once part of a wanted body had to be dropped
  std::string body;
};

// prefix in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii::lowered(text.substr(0, prefix.size())) == prefix;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line{data, size * count};
  if (starts_with_ignoring_case(line, "http/")) {
    transfer.location_seen = false;
  } else if (starts_with_ignoring_case(line, "location:")) {
    transfer.location_seen = true;
  } else if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &code);
    const bool interim = code < 200;
    // Only a client that follows redirects goes on past a redirect; for any other the 3xx is
    // the answer.
    const bool followed = transfer.follows_redirects && code >= 300 && code <= 399 && code != 304 &&
                          transfer.location_seen;
    if (!interim && !followed) {
      transfer.head_complete = true;
      transfer.status = static_cast<std::uint16_t>(code);
    }
  }
  return size * count;
}

// Returning less than was given stops the transfer; the head has come by then.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer.wanted == BodyWanted::no || !is_success(transfer.status)) return 0;
  if (transfer.body.size() + length > MAX_BODY_BYTES) {
    transfer.body_complete = false;
    return 0;
  }
  transfer.body.append(data, length);
  return length;
}

#ifdef VOVODIVE_TEST_BUILD
std::mutex test_authority_lock;
std::string test_authority;  // a PEM file, or empty

std::string test_authority_file() {
  std::lock_guard lock{test_authority_lock};
  return test_authority;
}

// Test builds trust their own authority on top of the system's ones.
CURLcode add_test_authority(CURL*, void* ssl_context, void*) {
  const std::string file = test_authority_file();
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
  return X509_STORE_load_file(store, file.c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}
#endif

struct CurlFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::expected<void, std::string> global_setup() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) return std::unexpected(std::string{curl_easy_strerror(code)});
  return {};
}

}  // namespace

#ifdef VOVODIVE_TEST_BUILD
void trust_test_authority(std::string pem_file) {
  std::lock_guard lock{test_authority_lock};
  test_authority = std::move(pem_file);
}
#endif

Outcome perform(const Request& request, std::chrono::milliseconds total_timeout, BodyWanted wanted) {
  const auto client_failure = [](std::string message) {
    return std::unexpected(Failure{Failure::Stage::client, std::move(message)});
  };
  if (auto ready = global_setup(); !ready) return client_failure(ready.error());
  std::unique_ptr<CURL, CurlFree> handle{curl_easy_init()};
  if (!handle) return client_failure("the HTTP library could not make a client");

  Transfer transfer;
  transfer.handle = handle.get();
  transfer.wanted = wanted;
  char error_text[CURL_ERROR_SIZE] = {};

  curl_slist* raw_headers = nullptr;
  bool content_type_given = false;
  for (const auto& [name, value] : request.headers) {
    content_type_given = content_type_given || ascii::lowered(name) == "content-type";
    raw_headers = curl_slist_append(raw_headers, (name + ": " + value).c_str());
  }
  if (request.json_body && !content_type_given)
    raw_headers = curl_slist_append(raw_headers, "content-type: application/json");
  // The whole body goes at once; no waiting for the server's leave to send it.
  raw_headers = curl_slist_append(raw_headers, "Expect:");
  std::unique_ptr<curl_slist, CurlFree> headers{raw_headers};
  if (!headers) return client_failure("out of memory for the request headers");

  // A time-out of zero means none to the library.
  const long timeout_ms = std::max<long>(1, static_cast<long>(total_timeout.count()));
  // A request with headers of our own (the session token) is not redirected: the library would
  // send them on to whatever host the redirect names. Nothing that starts on https is redirected
  // to plain http.
  transfer.follows_redirects = request.headers.empty();
  const long follow = transfer.follows_redirects ? 1L : 0L;
  const char* redirect_protocols = request.url.starts_with("https:") ? "https" : "http,https";
  CURL* h = handle.get();
  bool configured =
      curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, follow) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_MAXREDIRS, MAX_REDIRECTS) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (configured && request.json_body) {
    configured = curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                                  static_cast<curl_off_t>(request.json_body->size())) == CURLE_OK &&
                 curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.json_body->data()) == CURLE_OK;
  }
#ifdef VOVODIVE_TEST_BUILD
  if (configured && !test_authority_file().empty())
    configured = curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, add_test_authority) == CURLE_OK;
#endif
  if (!configured) return client_failure("the HTTP library refused the client's settings");

  const CURLcode code = curl_easy_perform(h);
  if (!transfer.head_complete) {
    std::string message = error_text[0] ? std::string{error_text} : std::string{curl_easy_strerror(code)};
    if (code == CURLE_OK) message = "the server sent no response head";
    return std::unexpected(Failure{Failure::Stage::send, std::move(message)});
  }
  Response response{transfer.status, std::nullopt};
  if (code == CURLE_OK && transfer.body_complete && wanted == BodyWanted::when_success &&
      is_success(transfer.status))
    response.body = std::move(transfer.body);
  return response;
}

}  // namespace vovodive::http

#pragma once
// The program's own HTTP client, for its calls to the exam server. Each request gets a new client:
// redirects followed (never to plain http from https, never for a request with headers of its
// own), certificates verified against the system's authorities (and, in test
// builds, the test authority too), one time-out for the whole exchange. The transfer runs on a
// thread of its own, so a slow server never holds a worker of the run time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>

namespace vovodive::http {

// The client's word for a body that could not be read in full or could not be understood.
inline constexpr std::string_view UNDECODABLE_BODY = "error decoding response body";

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent as the body with "content-type: application/json", unless a content type is given.
  std::optional<std::string> json_body;
};

enum class BodyWanted { no, when_success };

struct Response {
  std::uint16_t status = 0;  // of the last response, after redirects
  // The whole body: only when wanted (a 2xx status) and read to its end; none otherwise.
  std::optional<std::string> body;
};

struct Failure {
  enum class Stage {
    client,  // no client could be made
    send,    // no response head: connection, TLS, time-out, invalid request
  };
  Stage stage = Stage::send;
  std::string message;
};

// Sends the request and waits, without holding a thread of the run time, until the response
// head has come (and the body, when wanted) or the time-out has run out. A status of any value
// is an answer, not a failure.
asio::awaitable<std::expected<Response, Failure>> fetch(Request request,
                                                        std::chrono::milliseconds total_timeout,
                                                        BodyWanted body);

// The exchange itself, on the calling thread: libcurl on Linux, WinHTTP on Windows. Each follows
// at most 10 redirects under the rules above.
std::expected<Response, Failure> perform(const Request& request, std::chrono::milliseconds total_timeout,
                                         BodyWanted body);

#if defined(VOVODIVE_TEST_BUILD) && !defined(_WIN32)
// Test builds on Linux: the authority (a PEM file) that the exchange trusts on top of the
// system's ones, from then on; empty for none. On Windows the tests' world adds it to the
// user's store, the only one WinHTTP reads.
void trust_test_authority(std::string pem_file);
#endif

// The exam server's answers are small; a larger body is not one of them.
inline constexpr std::size_t MAX_BODY_BYTES = 1 << 20;

inline bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// "404 Not Found": the status code and its standard reason phrase, or "<unknown status code>"
// in place of the phrase.
std::string status_text(std::uint16_t status);

}  // namespace vovodive::http

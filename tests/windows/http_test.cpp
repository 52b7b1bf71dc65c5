// The HTTP exchange on WinHTTP against the local HTTPS server of the tests (its authority is in
// the user's root store of the test prefix).
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "util/http.h"
#include "vovodive/native_heartbeat/beat.h"
#include "vovodive/updater/update_verdict.h"

namespace vovodive::http {
namespace {

using namespace std::chrono_literals;

std::string url(const char* path) { return "https://localhost:" VOVODIVE_WINE_HTTPS_PORT + std::string{path}; }

TEST(WinHttp, AnswersStatusesAndRedirects) {
  const struct Case {
    const char* name;
    const char* path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::uint16_t status;  // 0: no answer, a failure to send
    std::optional<std::string> body;
  } cases[] = {
      {"an answer", "/answer", {}, 200, "the answer"},
      {"a status is an answer too, without its body", "/missing", {}, 404, std::nullopt},
      {"a redirect is followed", "/moved", {}, 200, "the answer"},
      {"not for a request with headers of its own", "/moved", {{"authorization", "Bearer t"}}, 302, std::nullopt},
      // ERROR_WINHTTP_REDIRECT_FAILED (12156)
      {"never from https to plain http", "/to-plain", {}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    Request request;
    request.url = url(c.path);
    request.headers = c.headers;
    const auto response = perform(request, 10s, BodyWanted::when_success);
    if (c.status == 0) {
      ASSERT_FALSE(response) << c.name;
      EXPECT_EQ(response.error().stage, Failure::Stage::send) << c.name;
      EXPECT_TRUE(response.error().message.ends_with("0x80072F7C")) << c.name << ": " << response.error().message;
      continue;
    }
    ASSERT_TRUE(response) << c.name << ": " << response.error().message;
    EXPECT_EQ(response->status, c.status) << c.name;
    EXPECT_EQ(response->body, c.body) << c.name;
  }
}

TEST(WinHttp, BodyIsLeftUnreadWhenNotWanted) {
  const auto response = perform(Request{.url = url("/answer")}, 10s, BodyWanted::no);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, std::nullopt);
}

// The exchange runs on a thread of its own while the run time waits.
TEST(WinHttp, FetchWaitsWithoutHoldingTheRunTime) {
  asio::io_context context;
  auto result = asio::co_spawn(context, fetch(Request{.url = url("/answer")}, 10s, BodyWanted::when_success),
                               asio::use_future);
  context.run();
  const auto response = result.get();
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "the answer");
}

// The exchange's deadline ends it. (WinHTTP's own receive time-out, which would end it a little
// later, fails with WSAETIMEDOUT, 10060, under Wine and with ERROR_WINHTTP_TIMEOUT, 12002, on
// Windows.)
TEST(WinHttp, SilentServerEndsAtTheTimeOut) {
  const auto response = perform(Request{.url = url("/silent")}, 500ms, BodyWanted::when_success);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().stage, Failure::Stage::send);
  EXPECT_EQ(response.error().message, "the request timed out");
}

// A server that stalls, as the version check and the heartbeat meet it: once the head of a 200
// has come, the time-out leaves an answer without its body; before the head, nothing was answered.
// The time-out is the version check's own, well past the head even on a loaded machine (under
// Wine the connection's first handshake alone can outlast half a second).
TEST(WinHttp, ATimeOutAfterTheHeadLeavesAnAnswerWithoutItsBody) {
  constexpr auto TIMEOUT = 10s;
  const struct Case {
    const char* path;
    std::string version_check_line;
    std::optional<std::string> loop_beat_line;
    std::string exit_beat_line;
  } cases[] = {
      {"/stalls-after-head", "[updater] latest-version JSON invalide (fail-open): error decoding response body",
       std::nullopt, "[native-heartbeat] battement de sortie: HTTP 200"},
      {"/silent", "[updater] latest-version injoignable (fail-open): the request timed out",
       "[native-heartbeat] échec: send: the request timed out",
       "[native-heartbeat] battement de sortie échoué: send: the request timed out"},
  };
  // All at once, so that the test waits for one time-out only.
  asio::io_context context;
  std::vector<std::future<std::expected<Response, Failure>>> answers;
  std::vector<std::future<BeatResult>> beats;
  for (const Case& c : cases) {
    answers.push_back(asio::co_spawn(
        context, fetch(Request{.url = url(c.path)}, TIMEOUT, BodyWanted::when_success), asio::use_future));
    Request beat = heartbeat_request({"0f8e2a64-7c1d-4b3e-9a55-d2c6e1f0ab37",
                                      "AbCdEfGhIjKlMnOpQrStUvWxYz012345"},
                                     true);
    beat.url = url(c.path);
    beats.push_back(asio::co_spawn(context, send_heartbeat_request(std::move(beat), TIMEOUT), asio::use_future));
  }
  context.run();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(judge_latest_version(answers[i].get()).log_line, c.version_check_line) << c.path;
    const BeatResult result = beats[i].get();
    EXPECT_EQ(loop_beat_log_line(result), c.loop_beat_line) << c.path;
    EXPECT_EQ(exit_beat_log_line(result), c.exit_beat_line) << c.path;
  }
}

TEST(WinHttp, RefusedConnectionAndBadUrlsAreSendFailures) {
  for (const char* bad : {"https://localhost:1/answer", "not a url", "ftp://localhost/file"}) {
    const auto response = perform(Request{.url = bad}, 5s, BodyWanted::when_success);
    ASSERT_FALSE(response) << bad;
    EXPECT_EQ(response.error().stage, Failure::Stage::send) << bad;
    EXPECT_FALSE(response.error().message.empty()) << bad;
  }
}

}  // namespace
}  // namespace vovodive::http

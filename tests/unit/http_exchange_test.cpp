// The exchange in steps, with stand-in calls: which failures leave an answer and which leave none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "util/http_exchange.h"

namespace vovodive::http {
namespace {

// A server's exchange as the library's calls see it: the body comes in the given pieces, then
// ends; a piece that is an error is where reading fails. The deadline closes the request once a
// given number of calls (the head's, the status's, each of the body's) have been made; a call
// after that meets a closed request and fails.
struct Script {
  std::expected<void, std::string> head = {};
  std::expected<std::uint16_t, std::string> status = 200;
  std::vector<std::expected<std::string, std::string>> pieces;
  std::optional<int> deadline_after_calls;
};

struct Played {
  std::expected<Response, Failure> outcome;
  int body_calls = 0;
  int calls_on_closed_request = 0;
};

Played play(const Script& script, BodyWanted wanted) {
  std::size_t next = 0;
  int calls = 0;
  int body_calls = 0;
  int calls_on_closed_request = 0;
  const auto deadline_passed = [&] { return script.deadline_after_calls && calls >= *script.deadline_after_calls; };
  // Whether the call finds the request open.
  const auto call = [&] {
    const bool closed = deadline_passed();
    calls_on_closed_request += closed;
    ++calls;
    return !closed;
  };
  const auto closed = std::unexpected("the handle is invalid");
  const ExchangeCalls exchange{
      .send_and_receive_head = [&]() -> std::expected<void, std::string> {
        if (!call()) return closed;
        return script.head;
      },
      .status = [&]() -> std::expected<std::uint16_t, std::string> {
        if (!call()) return closed;
        return script.status;
      },
      .available = [&]() -> std::expected<std::size_t, std::string> {
        ++body_calls;
        if (!call()) return closed;
        if (next == script.pieces.size()) return 0;
        const auto& piece = script.pieces[next];
        if (!piece) return std::unexpected(piece.error());
        return piece->size();
      },
      .read = [&](char* buffer, std::size_t size) -> std::expected<std::size_t, std::string> {
        ++body_calls;
        if (!call()) return closed;
        const std::string& piece = *script.pieces[next++];
        const std::size_t length = std::min(size, piece.size());
        std::memcpy(buffer, piece.data(), length);
        return length;
      },
      .deadline_passed = deadline_passed,
  };
  auto outcome = run_exchange(exchange, wanted);
  return {std::move(outcome), body_calls, calls_on_closed_request};
}

TEST(HttpExchange, AFailureBeforeTheHeadIsAFailureToSend) {
  const struct Case {
    const char* name;
    Script script;
    std::string message;
  } cases[] = {
      {"the library's error", {.head = std::unexpected("connection refused")}, "connection refused"},
      {"the deadline's, whatever the library says of the closed request",
       {.head = std::unexpected("operation cancelled"), .deadline_after_calls = 1},
       std::string{TIMED_OUT}},
      {"a head whose status cannot be read", {.status = std::unexpected("handle closed")}, "handle closed"},
      {"the same, cut by the deadline", {.status = std::unexpected("handle closed"), .deadline_after_calls = 2},
       std::string{TIMED_OUT}},
      {"a deadline that came with the head, before its status was read", {.deadline_after_calls = 1},
       std::string{TIMED_OUT}},
  };
  for (const Case& c : cases) {
    const Played played = play(c.script, BodyWanted::when_success);
    ASSERT_FALSE(played.outcome) << c.name;
    EXPECT_EQ(played.outcome.error().stage, Failure::Stage::send) << c.name;
    EXPECT_EQ(played.outcome.error().message, c.message) << c.name;
    EXPECT_EQ(played.calls_on_closed_request, 0) << c.name;
  }
}

TEST(HttpExchange, AfterTheHeadTheAnswerStandsWithItsBodyOnlyWhenReadToItsEnd) {
  const std::string largest(MAX_BODY_BYTES, 'x');
  const struct Case {
    const char* name;
    Script script;
    std::optional<std::string> body;
  } cases[] = {
      {"a body in pieces", {.pieces = {"{\"latest\":", "\"1.4.0\"}"}}, "{\"latest\":\"1.4.0\"}"},
      {"an empty body", {}, ""},
      {"the largest body", {.pieces = {largest}}, largest},
      {"a read error", {.pieces = {"{\"lat", std::unexpected("connection reset")}}, std::nullopt},
      // The head and the status take a call each, then every piece one to ask how much has come
      // and one to read it, and the end one more.
      {"a deadline that cut a read",
       {.pieces = {"{\"lat", std::unexpected("operation cancelled")}, .deadline_after_calls = 5},
       std::nullopt},
      {"a deadline between two pieces", {.pieces = {"{\"lat", "est\"}"}, .deadline_after_calls = 4}, std::nullopt},
      {"a deadline that passed as the body ended", {.pieces = {"{}"}, .deadline_after_calls = 5}, std::nullopt},
      {"a body larger than any answer", {.pieces = {largest, "x"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Played played = play(c.script, BodyWanted::when_success);
    ASSERT_TRUE(played.outcome) << c.name << ": " << played.outcome.error().message;
    EXPECT_EQ(played.outcome->status, 200) << c.name;
    EXPECT_EQ(played.outcome->body, c.body) << c.name;
    EXPECT_EQ(played.calls_on_closed_request, 0) << c.name;
  }
}

TEST(HttpExchange, TheBodyIsLeftUnreadWhenNotWantedOrNotASuccess) {
  const struct Case {
    const char* name;
    std::uint16_t status;
    BodyWanted wanted;
  } cases[] = {
      {"no body wanted", 200, BodyWanted::no},
      {"an error status", 503, BodyWanted::when_success},
      {"a redirect not followed", 302, BodyWanted::when_success},
  };
  for (const Case& c : cases) {
    const Played played = play({.status = c.status, .pieces = {"never read"}}, c.wanted);
    ASSERT_TRUE(played.outcome) << c.name;
    EXPECT_EQ(played.outcome->status, c.status) << c.name;
    EXPECT_EQ(played.outcome->body, std::nullopt) << c.name;
    EXPECT_EQ(played.body_calls, 0) << c.name;
  }
}

}  // namespace
}  // namespace vovodive::http

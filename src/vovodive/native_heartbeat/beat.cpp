/*
 * Builds each heartbeat request from the armed session and the current telemetry, sends it through
 * the HTTP client, and turns the answer into a status or a failure message. Periodic beats go
 * through send_heartbeat_once with the caller's timeout. The exit beat is built first and then
 * raced on the calling thread against a 2 s timer. Its result sits in shared storage, so a beat
 * still in flight when the timer wins writes only to that storage. The two log-line helpers map
 * each kind of result to the text handed to eprint_line.
 */
#include "vovodive/native_heartbeat/beat.h"

#include <memory>
#include <utility>

#include "app_context/hosts.h"
#include "shell/runtime.h"
#include "util/log.h"
#include "vovodive/exam_mode.h"
#include "vovodive/native_heartbeat/payload.h"
#include "vovodive/token/binary_hash.h"

namespace vovodive {
namespace {

using namespace std::chrono_literals;

// Serves both as the fetch timeout inside deliver_beat and as the outer race timer, so the
// request's own timeout and the race end at about the same moment.
constexpr std::chrono::milliseconds EXIT_BEAT_LIMIT = 2s;

// Turns a missing hash into an empty optional, so the record carries a null binaryHash and the
// beat is still sent.
std::optional<std::string> binary_hash_or_none() {
  auto hash = get_binary_hash();
  if (!hash) return std::nullopt;
  return std::move(*hash);
}

// Any stage other than client is labelled send; for example, a client-stage failure with message m
// becomes "client: m".
std::string failure_text(const http::Failure& failure) {
  const std::string stage = failure.stage == http::Failure::Stage::client ? "client: " : "send: ";
  return stage + failure.message;
}

// The result lives apart from the task, which the timer may abandon while it still runs.
asio::awaitable<void> deliver_beat(http::Request request, std::shared_ptr<BeatResult> result) {
  *result = co_await send_heartbeat_request(std::move(request), EXIT_BEAT_LIMIT);
}

// An empty outcome from the timeout wrapper means the timer won and leaves *answer empty. A
// finished task hands over the shared result, and a panicked or cancelled one stores its
// description as a failure.
asio::awaitable<void> race_exit_beat(http::Request request, std::optional<BeatResult>* answer) {
  // Pre-filled with an empty failure, so it always holds a valid BeatResult before deliver_beat
  // assigns it. Shared ownership keeps it alive for a task the timer abandons.
  auto result = std::make_shared<BeatResult>(std::unexpected(std::string{}));
  const auto outcome =
      co_await shell::runtime::timeout(EXIT_BEAT_LIMIT, deliver_beat(std::move(request), result));
  if (!outcome) co_return;
  if (outcome->kind == shell::runtime::Outcome::Kind::finished) {
    *answer = std::move(*result);
  } else {
    *answer = std::unexpected(shell::runtime::describe(*outcome));
  }
}

}  // namespace

// Telemetry and mode are read at call time, so the record shows the state when it is built, not
// when it is sent.
http::Request heartbeat_request(const HeartbeatConfig& config, bool exiting) {
  const HeartbeatTelemetry telemetry = read_heartbeat_telemetry();
  const HeartbeatPayload payload =
      heartbeat_payload(config.session_id, telemetry, binary_hash_or_none(), exiting);
  http::Request request;
  request.method = "POST";
  request.url = std::string{hosts::start_url} + "/api/vovodive/native-heartbeat";
  request.headers.emplace_back("x-session-token", config.session_token);
  request.json_body = heartbeat_payload_json(payload).dump();
  return request;
}

asio::awaitable<BeatResult> send_heartbeat_request(http::Request request,
                                                   std::chrono::milliseconds timeout) {
  // Only the status is used, so no body is requested. Every HTTP status counts as an answer; only
  // client or send failures become errors.
  const auto answer = co_await http::fetch(std::move(request), timeout, http::BodyWanted::no);
  if (!answer) co_return std::unexpected(failure_text(answer.error()));
  co_return answer->status;
}

asio::awaitable<BeatResult> send_heartbeat_once(HeartbeatConfig config,
                                                std::chrono::milliseconds timeout, bool exiting) {
  co_return co_await send_heartbeat_request(heartbeat_request(config, exiting), timeout);
}

std::optional<std::string> loop_beat_log_line(const BeatResult& result) {
  if (!result) return "[native-heartbeat] échec: " + result.error();
  // Only 200 to 299 stay silent. For example, 204 logs nothing, while 500 logs "[native-heartbeat]
  // HTTP 500".
  if (*result >= 200 && *result <= 299) return std::nullopt;
  return "[native-heartbeat] HTTP " + std::to_string(*result);
}

std::string exit_beat_log_line(const std::optional<BeatResult>& result) {
  // No result means the race timer won. An inner error is the fetch failure or the panic or cancel
  // description; otherwise the status is logged, whatever its value.
  if (!result) return "[native-heartbeat] battement de sortie: timeout";
  if (!*result) return "[native-heartbeat] battement de sortie échoué: " + result->error();
  return "[native-heartbeat] battement de sortie: HTTP " + std::to_string(**result);
}

std::optional<BeatResult> bounded_exit_beat(const HeartbeatConfig& config) {
  // Built before block_on, so reading telemetry and serialising JSON are not charged against the 2
  // s race.
  http::Request request = heartbeat_request(config, true);
  std::optional<BeatResult> answer;
  shell::runtime::block_on(race_exit_beat(std::move(request), &answer));
  return answer;
}

void exit_beat() {
  // Only in exam mode; setup and post_exam send no exit beat. A disarmed slot skips it too,
  // because there is no token to report under.
  if (exam_mode.load() != ExamMode::exam) return;
  const auto config = heartbeat_config();
  if (!config) return;
  eprint_line(exit_beat_log_line(bounded_exit_beat(*config)));
}

}  // namespace vovodive

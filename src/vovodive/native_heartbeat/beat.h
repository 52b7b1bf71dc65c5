#pragma once
// One beat: the status record posted to the exam server under the session's token, and the
// last, bounded beat sent when the program closes during an exam.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "util/http.h"
#include "vovodive/native_heartbeat/config.h"

namespace vovodive {

// The server's status (any value is an answer), or what kept the beat from being answered:
// "client: ..." or "send: ...".
using BeatResult = std::expected<std::uint16_t, std::string>;

// The request of a beat, its record built from the cells as they are now.
http::Request heartbeat_request(const HeartbeatConfig& config, bool exiting);

asio::awaitable<BeatResult> send_heartbeat_request(http::Request request,
                                                   std::chrono::milliseconds timeout);

asio::awaitable<BeatResult> send_heartbeat_once(HeartbeatConfig config,
                                                std::chrono::milliseconds timeout, bool exiting);

// What the periodic loop says about a beat: nothing for a 2xx answer.
std::optional<std::string> loop_beat_log_line(const BeatResult& result);

// What the exit beat says: its answer whatever the status, its failure, or (empty result) that
// its time ran out.
std::string exit_beat_log_line(const std::optional<BeatResult>& result);

// The last beat, marked as exiting, raced against a 2 s timer on the calling thread; empty when
// the timer won. The record is built before the timer starts.
std::optional<BeatResult> bounded_exit_beat(const HeartbeatConfig& config);

// Sends and logs the last beat when an exam is running and a session is armed; otherwise does
// nothing. Blocks the calling thread for about 2 s at most; never call it from a task.
void exit_beat();

}  // namespace vovodive

#pragma once
// Arming and the periodic heartbeat: once a session is armed, one background loop posts a beat
// every 30 s while the exam runs, waits up to 600 s for the exam to start, and ends after it.
#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include <asio/awaitable.hpp>

#include "vovodive/exam_mode.h"
#include "vovodive/native_heartbeat/beat.h"

namespace vovodive {

inline constexpr std::chrono::milliseconds HEARTBEAT_PERIOD = std::chrono::seconds{30};
inline constexpr std::chrono::milliseconds EXAM_POLL_PERIOD = std::chrono::seconds{5};
inline constexpr std::chrono::milliseconds EXAM_WAIT_BUDGET = std::chrono::seconds{600};
inline constexpr std::chrono::milliseconds LOOP_BEAT_TIMEOUT = std::chrono::seconds{10};

// True from the arming that starts a loop until that loop ends: at most one loop runs.
extern std::atomic<bool> heartbeat_running;

// How the loop reaches the world: the beat it sends and the pauses it takes.
struct HeartbeatLoopHooks {
  std::function<asio::awaitable<BeatResult>(HeartbeatConfig)> send;
  std::function<asio::awaitable<void>(std::chrono::milliseconds)> sleep;
};

// A real beat to the exam server and the run time's sleep.
HeartbeatLoopHooks real_heartbeat_hooks();

enum class CycleStep { end, beat, wait };

// What a cycle does, given whether a session is armed, the mode and the time spent waiting for
// the exam so far.
CycleStep next_cycle_step(bool armed, ExamMode mode, std::chrono::milliseconds waited);

// The periodic task; started by arming only.
asio::awaitable<void> heartbeat_loop(HeartbeatLoopHooks hooks);

// Arms the session (replacing any armed one) and starts the loop unless one runs already; the
// running loop takes the new session at its next cycle. Works in every mode. The errors are
// "invalid_session_id" and "invalid_session_token".
std::expected<void, std::string> arm_native_heartbeat(std::string session_id, std::string session_token,
                                                      HeartbeatLoopHooks hooks = real_heartbeat_hooks());

}  // namespace vovodive

#include "vovodive/native_heartbeat/loop.h"

#include <cstdint>
#include <utility>

#include "shell/runtime.h"
#include "util/log.h"

namespace vovodive {
namespace {

// Counts armings, so that a loop about to end can tell whether one arrived after its last look.
std::atomic<std::uint64_t> arming_count{0};

// Lowers the flag however the cycles end, a failure or a cancellation included: a flag left
// raised would keep every later arming from starting a loop.
struct RunningFlagRelease {
  RunningFlagRelease() = default;
  RunningFlagRelease(const RunningFlagRelease&) = delete;
  RunningFlagRelease& operator=(const RunningFlagRelease&) = delete;
  ~RunningFlagRelease() { heartbeat_running.store(false); }
};

// The cycles of one run; seen_armings is the arming count at the last look at the slot.
asio::awaitable<void> run_cycles(const HeartbeatLoopHooks& hooks, std::uint64_t& seen_armings) {
  std::chrono::milliseconds waited{0};
  for (;;) {
    seen_armings = arming_count.load();
    const auto config = heartbeat_config();
    switch (next_cycle_step(config.has_value(), exam_mode.load(), waited)) {
      case CycleStep::end:
        co_return;
      case CycleStep::beat: {
        waited = std::chrono::milliseconds{0};
        const BeatResult result = co_await hooks.send(*config);
        if (const auto line = loop_beat_log_line(result)) eprint_line(*line);
        co_await hooks.sleep(HEARTBEAT_PERIOD);
        break;
      }
      case CycleStep::wait:
        co_await hooks.sleep(EXAM_POLL_PERIOD);
        waited += EXAM_POLL_PERIOD;
        break;
    }
  }
}

asio::awaitable<BeatResult> send_loop_beat(HeartbeatConfig config) {
  co_return co_await send_heartbeat_once(std::move(config), LOOP_BEAT_TIMEOUT, false);
}

}  // namespace

std::atomic<bool> heartbeat_running{false};

HeartbeatLoopHooks real_heartbeat_hooks() {
  return HeartbeatLoopHooks{send_loop_beat, shell::runtime::sleep};
}

CycleStep next_cycle_step(bool armed, ExamMode mode, std::chrono::milliseconds waited) {
  if (!armed) return CycleStep::end;
  switch (mode) {
    case ExamMode::exam:
      return CycleStep::beat;
    case ExamMode::post_exam:
      return CycleStep::end;
    case ExamMode::setup:
      break;
  }
  return waited >= EXAM_WAIT_BUDGET ? CycleStep::end : CycleStep::wait;
}

asio::awaitable<void> heartbeat_loop(HeartbeatLoopHooks hooks) {
  for (;;) {
    std::uint64_t seen_armings = 0;
    {
      const RunningFlagRelease release;
      co_await run_cycles(hooks, seen_armings);
    }
    // An arming between the last look and the lowering of the flag found the flag raised and
    // started nothing: this loop takes over for it, with a fresh budget, unless a newer loop
    // already has.
    if (arming_count.load() == seen_armings || heartbeat_running.exchange(true)) co_return;
  }
}

std::expected<void, std::string> arm_native_heartbeat(std::string session_id, std::string session_token,
                                                      HeartbeatLoopHooks hooks) {
  auto config = checked_heartbeat_config(std::move(session_id), std::move(session_token));
  if (!config) return std::unexpected(std::move(config.error()));
  store_heartbeat_config(std::move(*config));
  arming_count.fetch_add(1);
  if (!heartbeat_running.exchange(true)) shell::runtime::spawn_detached(heartbeat_loop(std::move(hooks)));
  return {};
}

}  // namespace vovodive

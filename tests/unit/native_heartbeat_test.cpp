// The heartbeat's decisions: who may arm, what a beat reports, what the loop does in each mode
// and what it logs. The loop runs with a scripted sender and sleeps that return at once.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/runtime.h"
#include "util/version.h"
#include "vovodive/displays/display_count.h"
#include "vovodive/exam_mode.h"
#include "vovodive/native_heartbeat/beat.h"
#include "vovodive/native_heartbeat/config.h"
#include "vovodive/native_heartbeat/loop.h"
#include "vovodive/native_heartbeat/payload.h"
#include "vovodive/process_scanner/telemetry.h"

namespace vovodive {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// ID_B differs from ID_A in every group, so a switch of session shows plainly in the list of ids
// sent.
const std::string ID_A = "0f8e2a64-7c1d-4b3e-9a55-d2c6e1f0ab37";
const std::string ID_B = "11111111-2222-3333-4444-555555555555";
// The cases below accept this 32-character token and refuse 31 characters, and accept 256 but
// refuse 257.
const std::string TOKEN = "AbCdEfGhIjKlMnOpQrStUvWxYz012345";  // 32 characters

// Puts every process-wide cell the heartbeat touches back as it was found.
class NativeHeartbeat : public testing::Test {
 protected:
  // Saves each cell before the test changes it, then disarms so that no session armed by an
  // earlier test is still in place.
  void SetUp() override {
    saved_mode_ = exam_mode.load();
    saved_hook_ = keyboard_hook_state.load();
    saved_status_ = scanner_status.load();
    saved_last_scan_ = last_scan_at_ms.load();
    saved_unreadable_ = unreadable_process_count.load();
    saved_displays_ = displays::DisplayCount.load();
    disarm_heartbeat();
  }
  // Disarming and waiting for the loop come before the cells are put back, so that no loop is
  // still reading the cells while they are restored.
  void TearDown() override {
    disarm_heartbeat();
    wait_for_loop_end();
    exam_mode.store(saved_mode_);
    keyboard_hook_state.store(saved_hook_);
    scanner_status.store(saved_status_);
    last_scan_at_ms.store(saved_last_scan_);
    unreadable_process_count.store(saved_unreadable_);
    displays::DisplayCount.store(saved_displays_);
  }

  // The loop ends at its next cycle once disarmed or out of exam; waits for that, not for time.
  static void wait_for_loop_end() {
    while (heartbeat_running.load()) std::this_thread::sleep_for(1ms);
  }

 private:
  // Copies of the process-wide cells taken in SetUp, each typed like the cell it mirrors.
  ExamMode saved_mode_{};
  std::uint8_t saved_hook_ = 0;
  ScannerStatus saved_status_{};
  std::uint64_t saved_last_scan_ = 0;
  std::uint32_t saved_unreadable_ = 0;
  std::uint64_t saved_displays_ = 0;
};

// What the loop did, and what happens at each of its pauses (counted from 1).
struct LoopScript {
  // The session id of each beat the loop sent, in order.
  std::vector<std::string> sent_ids;
  // Every pause the loop asked for; its size after a push is the 1-based number handed to
  // at_sleep.
  std::vector<milliseconds> sleeps;
  // What every send returns: 200 unless the test sets another status or an error string.
  BeatResult answer = 200;
  // Optional step run at each pause with that pause's number, used to change the mode or disarm
  // part way through a loop.
  std::function<void(std::size_t)> at_sleep;
};

// Records which session the beat was for and returns the scripted answer, with no request made.
asio::awaitable<BeatResult> scripted_send(LoopScript* script, HeartbeatConfig config) {
  script->sent_ids.push_back(config.session_id);
  co_return script->answer;
}

// The pause returns at once, so a loop of many pauses runs in no real time.
asio::awaitable<void> scripted_sleep(LoopScript* script, milliseconds duration) {
  script->sleeps.push_back(duration);
  if (script->at_sleep) script->at_sleep(script->sleeps.size());
  // A script that forgets to stop the loop fails instead of spinning for ever.
  if (script->sleeps.size() > 1000) {
    // Disarming makes the loop end at its next cycle, so block_on returns and the failure is
    // reported instead of hanging.
    ADD_FAILURE() << "the loop did not end";
    disarm_heartbeat();
  }
  co_return;
}

// The script pointer is captured, so the script must outlive every call made through these hooks.
HeartbeatLoopHooks scripted_hooks(LoopScript* script) {
  return HeartbeatLoopHooks{
      [script](HeartbeatConfig config) { return scripted_send(script, std::move(config)); },
      [script](milliseconds duration) { return scripted_sleep(script, duration); },
  };
}

// Sets the running flag as arming would and runs the loop on the calling thread until it ends; the
// loop is expected to clear the flag itself.
void run_loop(LoopScript& script) {
  heartbeat_running.store(true);
  shell::runtime::block_on(heartbeat_loop(scripted_hooks(&script)));
}

TEST_F(NativeHeartbeat, ArmingChecksTheIdentifierFirstThenTheToken) {
  struct Case {
    std::string id;
    std::string token;
    std::optional<std::string> error;
  };
  // As the cases show, an identifier must be 36 characters of hex digits and hyphens in either
  // case (even 36 hyphens pass), while braces, a trailing space, 35 characters or a 'g' fail; a
  // token must be 32 to 256 letters and digits, so a hyphen, underscore, equals sign, space or
  // non-ASCII bytes fail it. The empty pair fails on the identifier, checked first.
  const Case cases[] = {
      {ID_A, TOKEN, std::nullopt},
      {std::string(36, '-'), TOKEN, std::nullopt},
      {"ABCDEF01-2345-6789-abcd-ef0123456789", std::string(256, 'z'), std::nullopt},
      {"{" + ID_A + "}", TOKEN, "invalid_session_id"},
      {ID_A + " ", TOKEN, "invalid_session_id"},
      {ID_A.substr(1), TOKEN, "invalid_session_id"},
      {"0f8e2a64-7c1d-4b3e-9a55-d2c6e1f0ab3g", TOKEN, "invalid_session_id"},
      {"", "", "invalid_session_id"},
      {ID_A, std::string(31, 'a'), "invalid_session_token"},
      {ID_A, std::string(257, 'a'), "invalid_session_token"},
      {ID_A, TOKEN.substr(0, 31) + "-", "invalid_session_token"},
      {ID_A, TOKEN.substr(0, 31) + "_", "invalid_session_token"},
      {ID_A, TOKEN.substr(0, 31) + "=", "invalid_session_token"},
      {ID_A, TOKEN + " ", "invalid_session_token"},
      {ID_A, TOKEN + "\xc3\xa9", "invalid_session_token"},
  };
  // Out of the exam, so that each loop an arming starts ends at its first cycle.
  exam_mode.store(ExamMode::post_exam);
  // Each case starts disarmed, so a refused arming can be checked to leave no session behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " / " + c.token);
    disarm_heartbeat();
    LoopScript script;
    // A successful arming starts a loop, which in post_exam ends at its first cycle without
    // sending anything.
    const auto armed = arm_native_heartbeat(c.id, c.token, scripted_hooks(&script));
    // The loop must be over before the next case disarms and arms again.
    wait_for_loop_end();
    if (c.error) {
      ASSERT_FALSE(armed.has_value());
      EXPECT_EQ(armed.error(), *c.error);
      EXPECT_EQ(heartbeat_config(), std::nullopt);
    } else {
      ASSERT_TRUE(armed.has_value()) << armed.error();
      EXPECT_EQ(heartbeat_config(), (HeartbeatConfig{c.id, c.token}));
    }
    EXPECT_TRUE(script.sent_ids.empty());
  }
}

// Identifiers are compared exactly, so the same identifier in upper case counts as another
// session.
TEST_F(NativeHeartbeat, DisarmingAnotherSessionComparesTheIdentifierByteForByte) {
  store_heartbeat_config({ID_A, TOKEN});
  // The armed identifier itself: the session is kept.
  disarm_other_session(ID_A);
  EXPECT_EQ(heartbeat_config(), (HeartbeatConfig{ID_A, TOKEN}));

  std::string upper = ID_A;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  disarm_other_session(upper);
  EXPECT_EQ(heartbeat_config(), std::nullopt);

  disarm_other_session(ID_B);  // nothing armed: stays empty
  EXPECT_EQ(heartbeat_config(), std::nullopt);

  // A second store replaces the first rather than being refused.
  store_heartbeat_config({ID_A, TOKEN});
  store_heartbeat_config({ID_B, TOKEN});
  EXPECT_EQ(heartbeat_config(), (HeartbeatConfig{ID_B, TOKEN}));
  disarm_heartbeat();
  EXPECT_EQ(heartbeat_config(), std::nullopt);
}

TEST_F(NativeHeartbeat, TelemetryCallsTheScannerAliveOnlyAfterAFreshSuccessfulScan) {
  constexpr std::uint64_t now = 1'700'000'000'000;
  struct Case {
    const char* name;
    ScannerStatus status;
    std::uint64_t last_scan;
    std::optional<std::uint64_t> now_ms;
    bool scanner_ok;
  };
  // scanner_ok needs status ok, a non-zero stamp and an age of at most 30000 ms, the boundary
  // being the first two cases; a stamp ahead of now, or no now at all, is not counted as stale.
  const Case cases[] = {
      {"30000 ms old", ScannerStatus::ok, now - 30000, now, true},
      {"30001 ms old", ScannerStatus::ok, now - 30001, now, false},
      {"stamped in the future", ScannerStatus::ok, now + 5000, now, true},
      {"clock before 1970", ScannerStatus::ok, now - 90000, std::nullopt, true},
      {"no scan yet", ScannerStatus::ok, 0, now, false},
      {"last scan failed", ScannerStatus::failed, now - 1000, now, false},
      {"scanner not started", ScannerStatus::none_yet, now - 1000, now, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelemetryCells cells;
    cells.scanner = c.status;
    cells.last_scan_at_ms = c.last_scan;
    // last_scan_at is absent exactly when the stamp is 0, whatever the status.
    const HeartbeatTelemetry telemetry = derive_telemetry(cells, c.now_ms);
    EXPECT_EQ(telemetry.scanner_ok, c.scanner_ok);
    EXPECT_EQ(telemetry.last_scan_at, c.last_scan == 0 ? std::nullopt : std::optional{c.last_scan});
  }
}

TEST_F(NativeHeartbeat, TelemetryReportsTheHookOnlyWhenItRunsAndTheDisplayCountWhenKnown) {
  // Only state 1 reads as a running hook; 0 and 2 do not.
  for (const auto& [state, hook_ok] : {std::pair{0, false}, {1, true}, {2, false}}) {
    TelemetryCells cells;
    cells.keyboard_hook = static_cast<std::uint8_t>(state);
    EXPECT_EQ(derive_telemetry(cells, 0).hook_ok, hook_ok) << state;
  }
  TelemetryCells cells;
  // A default cell gives no display count; a set count comes through unchanged.
  EXPECT_EQ(derive_telemetry(cells, 0).displays, std::nullopt);
  cells.displays = 3;
  cells.unreadable_processes = 7;
  EXPECT_EQ(derive_telemetry(cells, 0).displays, std::optional<std::uint32_t>{3});
  EXPECT_EQ(derive_telemetry(cells, 0).unreadable_processes, 7u);
}

// The expected text pins the members' names, order and types, so reordering or renaming a member
// of the payload breaks this test.
TEST_F(NativeHeartbeat, PayloadCarriesElevenMembersInOrderFromTheLiveCells) {
  // The real clock makes the stamp fresh, so scannerOk comes out true from the live cells.
  const auto now_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  exam_mode.store(ExamMode::exam);
  keyboard_hook_state.store(1);
  scanner_status.store(ScannerStatus::ok);
  last_scan_at_ms.store(now_ms);
  unreadable_process_count.store(4);
  displays::record_display_count(2);

  // Any 64-character string serves as the hash here; it is copied into binaryHash unchanged.
  const std::string hash(64, 'a');
  const auto payload = heartbeat_payload(ID_A, read_heartbeat_telemetry(), hash, false);
  EXPECT_EQ(heartbeat_payload_json(payload).dump(),
            R"({"sessionId":")" + ID_A + R"(","mode":"exam","binaryHash":")" + hash +
                R"(","version":"1.3.0","platform":")" + std::string{PLATFORM} +
                R"(","scannerOk":true,"lastScanAt":)" + std::to_string(now_ms) +
                R"(,"unreadableProcesses":4,"hookOk":true,"displays":2,"exiting":false})");

  // Every cell at its empty value: binaryHash, lastScanAt and displays become null instead of
  // being left out.
  exam_mode.store(ExamMode::post_exam);
  keyboard_hook_state.store(0);
  scanner_status.store(ScannerStatus::none_yet);
  last_scan_at_ms.store(0);
  unreadable_process_count.store(0);
  // A recorded count of 0 is reported as null displays.
  displays::record_display_count(0);
  const auto bare = heartbeat_payload(ID_B, read_heartbeat_telemetry(), std::nullopt, true);
  EXPECT_EQ(heartbeat_payload_json(bare).dump(),
            R"({"sessionId":")" + ID_B + R"(","mode":"post_exam","binaryHash":null,"version":"1.3.0","platform":")" +
                std::string{PLATFORM} +
                R"(","scannerOk":false,"lastScanAt":null,"unreadableProcesses":0,"hookOk":false,"displays":null,"exiting":true})");
}

// The token goes only in the x-session-token header; the last check makes sure the body never
// carries it.
TEST_F(NativeHeartbeat, BeatRequestPostsTheRecordUnderTheSessionToken) {
  exam_mode.store(ExamMode::exam);
  // The second argument becomes the body's exiting member.
  const http::Request request = heartbeat_request({ID_A, TOKEN}, true);
  EXPECT_EQ(request.method, "POST");
  EXPECT_TRUE(request.url.ends_with("/api/vovodive/native-heartbeat")) << request.url;
  EXPECT_TRUE(request.url.starts_with("https://")) << request.url;
  ASSERT_EQ(request.headers.size(), 1u);
  EXPECT_EQ(request.headers[0], (std::pair<std::string, std::string>{"x-session-token", TOKEN}));
  ASSERT_TRUE(request.json_body.has_value());
  const auto body = shell::OrderedJson::parse(*request.json_body);
  EXPECT_EQ(body["sessionId"], ID_A);
  EXPECT_EQ(body["exiting"], true);
  EXPECT_EQ(request.json_body->find(TOKEN), std::string::npos);
}

TEST_F(NativeHeartbeat, CycleStepFollowsArmingModeAndWaitingBudget) {
  struct Case {
    bool armed;
    ExamMode mode;
    milliseconds waited;
    CycleStep step;
  };
  // Unarmed or post_exam ends the loop; exam beats however long it waited; setup waits until 600 s
  // of waiting, 595 s still waiting and 600 s ending.
  const Case cases[] = {
      {false, ExamMode::exam, 0ms, CycleStep::end},
      {false, ExamMode::setup, 0ms, CycleStep::end},
      {true, ExamMode::exam, 0ms, CycleStep::beat},
      {true, ExamMode::exam, 900s, CycleStep::beat},
      {true, ExamMode::post_exam, 0ms, CycleStep::end},
      {true, ExamMode::setup, 0ms, CycleStep::wait},
      {true, ExamMode::setup, 595s, CycleStep::wait},
      {true, ExamMode::setup, 600s, CycleStep::end},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_cycle_step(c.armed, c.mode, c.waited), c.step)
        << c.armed << " " << exam_mode_name(c.mode) << " " << c.waited.count();
  }
}

// Setup pauses are 5 s, so the 600 s budget runs out after 120 pauses; giving up leaves the
// session armed.
TEST_F(NativeHeartbeat, LoopGivesUpAfterTenMinutesOfSetupAndKeepsTheSessionArmed) {
  exam_mode.store(ExamMode::setup);
  store_heartbeat_config({ID_A, TOKEN});
  LoopScript script;
  run_loop(script);
  EXPECT_TRUE(script.sent_ids.empty());
  EXPECT_EQ(script.sleeps, std::vector<milliseconds>(120, 5s));
  EXPECT_FALSE(heartbeat_running.load());
  EXPECT_EQ(heartbeat_config(), (HeartbeatConfig{ID_A, TOKEN}));
}

// Exam pauses are 30 s and each beat comes before its pause, so switching to post_exam at the
// third pause gives three beats and three pauses.
TEST_F(NativeHeartbeat, LoopBeatsEveryThirtySecondsUntilTheExamEnds) {
  exam_mode.store(ExamMode::exam);
  store_heartbeat_config({ID_A, TOKEN});
  LoopScript script;
  script.answer = 503;  // a refusal is logged, never stops the loop
  script.at_sleep = [](std::size_t n) {
    if (n == 3) exam_mode.store(ExamMode::post_exam);
  };
  run_loop(script);
  EXPECT_EQ(script.sent_ids, (std::vector<std::string>(3, ID_A)));
  EXPECT_EQ(script.sleeps, (std::vector<milliseconds>(3, 30s)));
  EXPECT_EQ(heartbeat_config(), (HeartbeatConfig{ID_A, TOKEN}));
}

TEST_F(NativeHeartbeat, LoopEndsAtTheNextCycleOnceDisarmed) {
  exam_mode.store(ExamMode::exam);
  store_heartbeat_config({ID_A, TOKEN});
  LoopScript script;
  // A send error does not stop the loop; the disarm at the first pause does, after a single beat.
  script.answer = std::unexpected(std::string{"send: refused"});
  script.at_sleep = [](std::size_t) { disarm_heartbeat(); };
  run_loop(script);
  EXPECT_EQ(script.sent_ids, (std::vector<std::string>{ID_A}));
  EXPECT_EQ(script.sleeps, (std::vector<milliseconds>{30s}));
}

// After 100 setup pauses one exam beat resets the waited time, so the next setup stretch again
// lasts the full 120 pauses: 100, then one 30 s pause, then 120.
TEST_F(NativeHeartbeat, ABeatGivesTheWaitingBudgetBackInFull) {
  exam_mode.store(ExamMode::setup);
  store_heartbeat_config({ID_A, TOKEN});
  LoopScript script;
  script.at_sleep = [](std::size_t n) {
    if (n == 100) exam_mode.store(ExamMode::exam);
    if (n == 101) exam_mode.store(ExamMode::setup);
  };
  run_loop(script);
  std::vector<milliseconds> expected(100, 5s);
  expected.push_back(30s);
  expected.insert(expected.end(), 120, 5s);
  EXPECT_EQ(script.sleeps, expected);
  EXPECT_EQ(script.sent_ids, (std::vector<std::string>{ID_A}));
}

// Arming again changes the session the running loop reads at its next beat, without starting a
// second loop.
TEST_F(NativeHeartbeat, ArmingAgainWhileTheLoopRunsStartsNoSecondLoopAndSwitchesSession) {
  exam_mode.store(ExamMode::exam);
  LoopScript script;
  HeartbeatLoopHooks hooks = scripted_hooks(&script);
  std::vector<bool> running_at_sleep;
  script.at_sleep = [&](std::size_t n) {
    running_at_sleep.push_back(heartbeat_running.load());
    // The second arming is refused a loop of its own: its hooks would fail the test.
    if (n == 1) {
      ASSERT_TRUE(arm_native_heartbeat(ID_B, TOKEN, HeartbeatLoopHooks{}).has_value());
    }
    if (n == 2) exam_mode.store(ExamMode::post_exam);
  };
  ASSERT_TRUE(arm_native_heartbeat(ID_A, TOKEN, hooks).has_value());
  // Arming runs the loop off this thread, so the test waits on the running flag rather than on
  // time.
  wait_for_loop_end();
  EXPECT_EQ(script.sent_ids, (std::vector<std::string>{ID_A, ID_B}));
  // The flag stays set at both pauses: the first loop is never ended and replaced.
  EXPECT_EQ(running_at_sleep, (std::vector<bool>{true, true}));
  EXPECT_EQ(heartbeat_config(), (HeartbeatConfig{ID_B, TOKEN}));
}

TEST_F(NativeHeartbeat, LogLinesSayWhatEachBeatCameTo) {
  struct Case {
    BeatResult result;
    std::optional<std::string> loop_line;
    std::string exit_line;
  };
  // Loop lines are written only for results outside 200 to 299 and for errors; exit lines are
  // written for every result, and a missing result reads as a timeout.
  const Case cases[] = {
      {200, std::nullopt, "[native-heartbeat] battement de sortie: HTTP 200"},
      {204, std::nullopt, "[native-heartbeat] battement de sortie: HTTP 204"},
      {299, std::nullopt, "[native-heartbeat] battement de sortie: HTTP 299"},
      {199, "[native-heartbeat] HTTP 199", "[native-heartbeat] battement de sortie: HTTP 199"},
      {300, "[native-heartbeat] HTTP 300", "[native-heartbeat] battement de sortie: HTTP 300"},
      {401, "[native-heartbeat] HTTP 401", "[native-heartbeat] battement de sortie: HTTP 401"},
      {std::unexpected(std::string{"send: timed out"}), "[native-heartbeat] échec: send: timed out",
       "[native-heartbeat] battement de sortie échoué: send: timed out"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loop_beat_log_line(c.result), c.loop_line);
    EXPECT_EQ(exit_beat_log_line(c.result), c.exit_line);
  }
  EXPECT_EQ(exit_beat_log_line(std::nullopt), "[native-heartbeat] battement de sortie: timeout");
}

}  // namespace
}  // namespace vovodive

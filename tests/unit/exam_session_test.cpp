// The exam session's answers and the state each leaves behind, and the exit and close handlers'
// rows, for an application without windows: the paths that need no window "main" and those
// that find it missing. The kiosk itself is seen end to end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vovodive/audio_mute.h"
#include "vovodive/exam_mode.h"
#include "vovodive/exam_session.h"
#include "vovodive/exit_handling.h"
#include "vovodive/native_heartbeat/config.h"
#include "vovodive/process_scanner/telemetry.h"
#include "test_support.h"
#include "vovodive/updater/update_check.h"

namespace vovodive {
namespace {

const std::string SESSION = "0f8e2a64-7c1d-4b3e-9a55-d2c6e1f0ab37";
const std::string OTHER_SESSION = "11111111-2222-3333-4444-555555555555";
const HeartbeatConfig ARMED{SESSION, "AbCdEfGhIjKlMnOpQrStUvWxYz012345"};
const HeartbeatConfig ARMED_OTHER{OTHER_SESSION, "AbCdEfGhIjKlMnOpQrStUvWxYz012345"};

// No application, so no window "main".
const shell::AppHandle NO_APP{};
const shell::Window GONE_WINDOW{NO_APP, "main"};

ExamMode raw_mode(std::uint8_t value) { return static_cast<ExamMode>(value); }

// The outcome a case expects: its error text, or success when it names none.
void expect_outcome(const std::expected<void, std::string>& result, const std::optional<std::string>& error) {
  if (!error) {
    EXPECT_TRUE(result) << result.error();
    return;
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), *error);
}

// The lines written to standard error while `body` runs.
template <typename Body>
std::vector<std::string> logged(Body body) {
  testing::internal::CaptureStderr();
  body();
  const std::string text = testing::internal::GetCapturedStderr();
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Puts every process-wide cell the session touches back as it was found, and keeps the
// taskbar operations away from any display the tests were started on.
class ExamSession : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* display = std::getenv("DISPLAY")) saved_display_ = display;
    test::set_env("DISPLAY", std::nullopt);
    saved_mode_ = exam_mode.load();
    saved_update_ = update_required_flag.load();
    saved_hook_ = keyboard_hook_state.load();
    saved_audio_ = audio_initial_state.load();
    saved_reemit_ = scanner_reemit_request.load();
    saved_config_ = heartbeat_config();
    disarm_heartbeat();
  }
  void TearDown() override {
    exam_mode.store(saved_mode_);
    update_required_flag.store(saved_update_);
    keyboard_hook_state.store(saved_hook_);
    audio_initial_state.store(saved_audio_);
    scanner_reemit_request.store(saved_reemit_);
    if (saved_config_) {
      store_heartbeat_config(*saved_config_);
    } else {
      disarm_heartbeat();
    }
    test::set_env("DISPLAY", saved_display_);
  }

 private:
  std::optional<std::string> saved_display_;
  ExamMode saved_mode_{};
  bool saved_update_ = false;
  std::uint8_t saved_hook_ = 0;
  AudioInitialState saved_audio_{};
  bool saved_reemit_ = false;
  std::optional<HeartbeatConfig> saved_config_;
};

TEST_F(ExamSession, ASessionIdOfUnicodeWhiteSpaceOnlyIsBlank) {
  for (std::string_view blank : {"", " ", "\t", "\n", "\r\n", "\v\f", " \t \n ", "\u3000", "\u00a0",
                                 "\u0085", "\u1680", "\u2000\u200a", "\u2028", "\u2029", "\u202f",
                                 "\u205f", "\u3000 \u3000"}) {
    SCOPED_TRACE(testing::PrintToString(std::string{blank}));
    EXPECT_TRUE(session_id_is_blank(blank));
  }
  // Format characters and zero-width ones are not white space.
  for (std::string_view id : {"a", " a ", "\u3000a\u3000", "\u200b", "\ufeff", "\u180e", "\u2060", "0"}) {
    SCOPED_TRACE(testing::PrintToString(std::string{id}));
    EXPECT_FALSE(session_id_is_blank(id));
  }
}

TEST_F(ExamSession, SwitchToPostExamAnswersByTheModeItFinds) {
  const struct {
    ExamMode found;
    std::optional<std::string> error;
    ExamMode after;
  } cases[] = {
      {ExamMode::exam, std::nullopt, ExamMode::post_exam},
      {ExamMode::setup, "not_in_exam", ExamMode::setup},
      {ExamMode::post_exam, "already_post_exam", ExamMode::post_exam},
      {raw_mode(7), "unexpected_mode:7", raw_mode(7)},
      {raw_mode(255), "unexpected_mode:255", raw_mode(255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.found));
    exam_mode.store(c.found);
    const auto result = switch_to_post_exam();
    expect_outcome(result, c.error);
    EXPECT_EQ(exam_mode.load(), c.after);
  }
}

// The first three checks change nothing: the mode, the armed session, the audio state and the
// scanner's request stay as they were.
TEST_F(ExamSession, EntryRefusalsComeInTheirOrderAndChangeNothing) {
  const struct {
    bool update_required;
    ExamMode mode;
    std::string session_id;
    std::string error;
  } cases[] = {
      {true, ExamMode::exam, " \u3000\t", "update_required"},
      {true, ExamMode::post_exam, SESSION, "update_required"},
      {true, ExamMode::setup, SESSION, "update_required"},
      {false, ExamMode::exam, "\n\u3000", "session_id_required"},
      {false, ExamMode::post_exam, "", "session_id_required"},
      {false, ExamMode::exam, SESSION, "already_in_exam"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error + " in mode " + std::to_string(static_cast<int>(c.mode)));
    update_required_flag.store(c.update_required);
    exam_mode.store(c.mode);
    store_heartbeat_config(ARMED_OTHER);
    audio_initial_state.store(AudioInitialState::muted);
    scanner_reemit_request.store(false);

    const auto result = enter_exam_mode(NO_APP, {c.session_id, std::nullopt});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(exam_mode.load(), c.mode);
    EXPECT_EQ(heartbeat_config(), ARMED_OTHER);
    EXPECT_EQ(audio_initial_state.load(), AudioInitialState::muted);
    EXPECT_FALSE(scanner_reemit_request.load());
  }
}

// Without a window "main" the entry stops after its first changes: post_exam is back to setup,
// another session's heartbeat is dropped (the same session's stays) and the audio state is
// cleared; no exam starts.
TEST_F(ExamSession, EntryWithoutAMainWindowLeavesItsFirstChangesBehind) {
  const struct {
    ExamMode mode;
    HeartbeatConfig armed;
    std::optional<HeartbeatConfig> armed_after;
  } cases[] = {
      {ExamMode::post_exam, ARMED_OTHER, std::nullopt},
      {ExamMode::setup, ARMED, ARMED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    exam_mode.store(c.mode);
    store_heartbeat_config(c.armed);
    audio_initial_state.store(AudioInitialState::unmuted);
    keyboard_hook_state.store(0);
    scanner_reemit_request.store(false);

    std::expected<void, std::string> result;
    const auto lines = logged([&] { result = enter_exam_mode(NO_APP, {SESSION, "AbCdEfGhIjKlMnOpQrStUvWxYz012345"}); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "no_main_window");
    EXPECT_EQ(exam_mode.load(), ExamMode::setup);
    EXPECT_EQ(heartbeat_config(), c.armed_after);
    EXPECT_EQ(audio_initial_state.load(), AudioInitialState::not_captured);
    EXPECT_EQ(keyboard_hook_state.load(), 0);
    EXPECT_FALSE(scanner_reemit_request.load());
    EXPECT_EQ(lines, std::vector<std::string>{});
  }
}

TEST_F(ExamSession, ExitAnswersByTheModeAndKeepsTheLockWithoutAMainWindow) {
  const struct {
    ExamMode mode;
    std::string session_id;
    std::optional<std::string> error;
  } cases[] = {
      {ExamMode::exam, " \t\r\n", "session_id_required"},
      {ExamMode::post_exam, "\u3000", "session_id_required"},
      {ExamMode::setup, SESSION, "not_in_exam"},
      {raw_mode(9), SESSION, "not_in_exam"},
      {ExamMode::post_exam, OTHER_SESSION, std::nullopt},
      // The lock stays whole: mode exam, session armed.
      {ExamMode::exam, SESSION, "no_main_window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.value_or("success") + " in mode " + std::to_string(static_cast<int>(c.mode)));
    exam_mode.store(c.mode);
    store_heartbeat_config(ARMED);

    std::expected<void, std::string> result;
    const auto lines = logged([&] { result = exit_exam_mode(NO_APP, {c.session_id}); });
    expect_outcome(result, c.error);
    EXPECT_EQ(exam_mode.load(), c.mode);
    EXPECT_EQ(heartbeat_config(), ARMED);
    EXPECT_EQ(lines, std::vector<std::string>{});
  }
}

// Only what the exam session and the heartbeat say (the hash of a first beat logs its own).
template <typename Body>
std::vector<std::string> lockdown_and_beat_lines(Body body) {
  std::vector<std::string> lines;
  for (std::string& line : logged(body))
    if (line.starts_with("[lockdown]") || line.starts_with("[native-heartbeat]")) lines.push_back(std::move(line));
  return lines;
}

// Each row of the run and window events: what is logged, where the mode ends and whether the
// heartbeat stays armed. A last beat is attempted (it logs its outcome, whatever the local
// server says) on a close request and on an exit request, never on the final exit.
TEST_F(ExamSession, ExitAndCloseEventsReleaseOnlyDuringAnExam) {
  const std::string CLOSE_LINE = "[lockdown] Alt+F4 en mode EXAM — relâche le verrou OS et autorise la sortie";
  const std::string QUIT_LINE = "[lockdown] Cmd+Q en mode EXAM — relâche kiosk et autorise la sortie";
  const std::string EXIT_LINE = "[lockdown] Exit en mode EXAM — relâche options OS";
  const std::string LAST_BEAT = "[native-heartbeat] battement de sortie";
  enum class Event { close, resized, focus_gained, focus_lost, moved, destroyed, exit_requested, exit };
  const struct {
    Event event;
    ExamMode mode;
    std::vector<std::string> lines;  // a line ending in "..." is a prefix
    ExamMode after;
    bool armed_after;
  } cases[] = {
      {Event::close, ExamMode::exam, {CLOSE_LINE, LAST_BEAT + "..."}, ExamMode::post_exam, false},
      {Event::exit_requested, ExamMode::exam, {QUIT_LINE, LAST_BEAT + "..."}, ExamMode::post_exam, false},
      {Event::exit, ExamMode::exam, {EXIT_LINE}, ExamMode::exam, false},
      // The window is gone, so there is nothing to put back in front.
      {Event::resized, ExamMode::exam, {}, ExamMode::exam, true},
      {Event::focus_gained, ExamMode::exam, {}, ExamMode::exam, true},
      {Event::focus_lost, ExamMode::exam, {}, ExamMode::exam, true},
      {Event::moved, ExamMode::exam, {}, ExamMode::exam, true},
      {Event::destroyed, ExamMode::exam, {}, ExamMode::exam, true},
      {Event::close, ExamMode::setup, {}, ExamMode::setup, true},
      {Event::close, ExamMode::post_exam, {}, ExamMode::post_exam, true},
      {Event::exit_requested, ExamMode::setup, {}, ExamMode::setup, true},
      {Event::exit_requested, ExamMode::post_exam, {}, ExamMode::post_exam, true},
      {Event::exit, ExamMode::setup, {}, ExamMode::setup, true},
      {Event::exit, ExamMode::post_exam, {}, ExamMode::post_exam, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("event " + std::to_string(static_cast<int>(c.event)) + " in mode " +
                 std::to_string(static_cast<int>(c.mode)));
    exam_mode.store(c.mode);
    store_heartbeat_config(ARMED);

    const auto lines = lockdown_and_beat_lines([&] {
      switch (c.event) {
        case Event::close: handle_window_event(GONE_WINDOW, shell::CloseRequested{}); break;
        case Event::resized: handle_window_event(GONE_WINDOW, shell::Resized{800, 600}); break;
        case Event::focus_gained: handle_window_event(GONE_WINDOW, shell::Focused{true}); break;
        case Event::focus_lost: handle_window_event(GONE_WINDOW, shell::Focused{false}); break;
        case Event::moved: handle_window_event(GONE_WINDOW, shell::Moved{10, 10}); break;
        case Event::destroyed: handle_window_event(GONE_WINDOW, shell::Destroyed{}); break;
        case Event::exit_requested: handle_run_event(NO_APP, shell::ExitRequested{}); break;
        case Event::exit: handle_run_event(NO_APP, shell::Exit{}); break;
      }
    });
    ASSERT_EQ(lines.size(), c.lines.size()) << testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& expected = c.lines[i];
      if (expected.ends_with("...")) {
        EXPECT_TRUE(lines[i].starts_with(expected.substr(0, expected.size() - 3))) << lines[i];
      } else {
        EXPECT_EQ(lines[i], expected);
      }
    }
    EXPECT_EQ(exam_mode.load(), c.after);
    EXPECT_EQ(heartbeat_config().has_value(), c.armed_after);
  }
}

// The close request and the command race for the one switch: whichever comes second finds
// post_exam; the close path still releases, the command answers success without releasing.
TEST_F(ExamSession, AfterACloseRequestTheExitCommandFindsTheExamOver) {
  exam_mode.store(ExamMode::exam);
  const auto lines = logged([] { handle_window_event(GONE_WINDOW, shell::CloseRequested{}); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(exam_mode.load(), ExamMode::post_exam);
  EXPECT_TRUE(exit_exam_mode(NO_APP, {SESSION}));
  EXPECT_EQ(switch_to_post_exam().error(), "already_post_exam");
}

}  // namespace
}  // namespace vovodive

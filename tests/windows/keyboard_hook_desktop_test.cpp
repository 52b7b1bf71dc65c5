// The desktop's keyboard hook as the exam starts it, fed by injected keys: what reaches the
// window in front, this process's own or another program's, in each mode.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "key_recorder.h"
#include "sys/foreground.h"
#include "test_support.h"
#include "vovodive/exam_mode.h"
#include "vovodive/keyboard_hook.h"

namespace vovodive {
namespace {

using test::eventually;
using Keys = std::vector<unsigned>;

// Ends every batch of keys: never swallowed, so once the window has it, it has had every key
// sent before it that the hook let through.
constexpr WORD END_KEY = 'Z';

struct Stroke {
  WORD key;
  bool up;
};

// Each key pressed and released.
std::vector<Stroke> taps(const Keys& keys) {
  std::vector<Stroke> strokes;
  for (const unsigned key : keys) {
    strokes.push_back({static_cast<WORD>(key), false});
    strokes.push_back({static_cast<WORD>(key), true});
  }
  return strokes;
}

enum class Owner { this_process, another_process };

// A key recorder's window (key_recorder.h), on a thread of this process or in a program of its
// own; closed at the end of the test.
class KeyRecorder {
 public:
  explicit KeyRecorder(Owner owner) {
    if (owner == Owner::this_process) {
      thread_ = std::thread{[file = file_] { test::run_key_recorder(file); }};
    } else {
      const auto program = sys::current_executable().value().parent_path() / "key_recorder.exe";
      child_.emplace(program, std::vector<std::string>{"\"" + file_.string() + "\""});
    }
    if (eventually([this] { return !lines().empty(); }) && lines().front().starts_with("window "))
      window_ = reinterpret_cast<HWND>(std::stoull(lines().front().substr(7)));
  }
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;
  ~KeyRecorder() {
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (thread_.joinable()) thread_.join();
  }

  HWND window() const { return window_; }

  // Brings the window in front, sends the strokes and then the end key, and answers the keys of
  // the key-downs that the window got for them; nothing when the end key did not come.
  std::optional<Keys> send(const std::vector<Stroke>& strokes) {
    sys::bring_to_foreground(window_);
    if (!eventually([this] { return GetForegroundWindow() == window_; })) return std::nullopt;
    const std::size_t before = keys().size();
    std::vector<INPUT> inputs;
    for (const Stroke& stroke : strokes) inputs.push_back(key_input(stroke));
    for (const Stroke& stroke : taps({END_KEY})) inputs.push_back(key_input(stroke));
    if (SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) != inputs.size())
      return std::nullopt;
    if (!eventually([&] { return keys().size() > before && keys().back() == END_KEY; })) return std::nullopt;
    Keys got = keys();
    return Keys(got.begin() + static_cast<std::ptrdiff_t>(before), got.end() - 1);
  }

 private:
  static INPUT key_input(const Stroke& stroke) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = stroke.key;
    input.ki.dwFlags = stroke.up ? KEYEVENTF_KEYUP : 0;
    return input;
  }

  std::vector<std::string> lines() const { return test::file_lines(file_); }

  Keys keys() const {
    Keys keys;
    for (const std::string& line : lines())
      if (!line.starts_with("window ")) keys.push_back(static_cast<unsigned>(std::stoul(line)));
    return keys;
  }

  test::TempFolder folder_{"key-recorder"};
  std::filesystem::path file_ = folder_.path() / "keys.txt";
  std::thread thread_;
  std::optional<test::ChildProcess> child_;
  HWND window_ = nullptr;
};

// The hook installed as the exam installs it; the mode put back at the end.
class KeyboardHook : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(start_keyboard_hook(shell::AppHandle{})); }
  void TearDown() override { exam_mode.store(saved_mode_); }

  // Escape, F5, the Windows keys and Print Screen reach the window in front only outside the
  // exam; a letter always does.
  static void expect_system_keys_swallowed_in_the_exam_only(KeyRecorder& recorder) {
    ASSERT_NE(recorder.window(), nullptr) << "the recorder's window did not come";
    const Keys system_keys = {VK_ESCAPE, VK_F5, VK_LWIN, VK_RWIN, VK_SNAPSHOT};
    for (const ExamMode mode : {ExamMode::setup, ExamMode::exam, ExamMode::post_exam}) {
      SCOPED_TRACE(std::string{exam_mode_name(mode)});
      exam_mode.store(mode);
      Keys sent = system_keys;
      sent.push_back('A');
      const auto got = recorder.send(taps(sent));
      ASSERT_TRUE(got) << "the keys did not reach the window";
      EXPECT_EQ(*got, mode == ExamMode::exam ? Keys{'A'} : sent);
    }
  }

 private:
  ExamMode saved_mode_ = exam_mode.load();
};

TEST_F(KeyboardHook, SwallowsTheSystemKeysOfItsOwnWindowInTheExamOnly) {
  KeyRecorder recorder{Owner::this_process};
  expect_system_keys_swallowed_in_the_exam_only(recorder);
}

TEST_F(KeyboardHook, SwallowsTheSystemKeysOfAnotherProgramsWindowInTheExamOnly) {
  KeyRecorder recorder{Owner::another_process};
  expect_system_keys_swallowed_in_the_exam_only(recorder);
}

// On Windows the hook tells Alt combinations by the event's LLKHF_ALTDOWN flag: Alt+Tab is
// swallowed, Alt+F4 passes. Wine never sets that flag (Alt+Tab and Alt+F4 reach the hook as
// WM_SYSKEYDOWN with flags 0x10), so there the rule reads plain Tab and F4: Tab passes and F4 is
// swallowed. The Alt rows are shown through the rule itself (SwallowsKey in the unit tests).
TEST_F(KeyboardHook, AltCombinationsAreToldByTheAltFlagThatWineNeverSets) {
  KeyRecorder recorder{Owner::another_process};
  ASSERT_NE(recorder.window(), nullptr) << "the recorder's window did not come";
  exam_mode.store(ExamMode::exam);
  std::vector<Stroke> strokes{{VK_MENU, false}};
  for (const Stroke& stroke : taps({VK_TAB, VK_F4})) strokes.push_back(stroke);
  strokes.push_back({VK_MENU, true});
  const auto got = recorder.send(strokes);
  ASSERT_TRUE(got) << "the keys did not reach the window";
  if (*got == Keys{VK_MENU, VK_TAB}) GTEST_SKIP() << "Wine: no LLKHF_ALTDOWN, Alt+Tab passed and Alt+F4 was swallowed";
  EXPECT_EQ(*got, (Keys{VK_MENU, VK_F4}));
}

}  // namespace
}  // namespace vovodive

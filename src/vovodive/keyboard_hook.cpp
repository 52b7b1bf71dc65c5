#include "vovodive/keyboard_hook.h"

#include <algorithm>
#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "app_context/main_window.h"
#include "sys/keyboard_hook.h"
#include "util/channel.h"
#include "util/log.h"
#include "util/threads.h"
#include "vovodive/exam_mode.h"
#include "vovodive/keyboard_rule.h"

namespace vovodive {

std::atomic<std::uintptr_t> keyboard_hook_handle{0};

namespace {

constexpr auto ANSWER_WAIT = std::chrono::milliseconds{2000};

#ifdef _WIN32

// The rule for the mode of the moment, read at each event.
bool swallowed_now(int code, std::uintptr_t message, std::uint32_t virtual_key, std::uint32_t flags) noexcept {
  return swallows_key(code, message, virtual_key, flags, exam_mode.load());
}

std::expected<std::uintptr_t, std::string> install_hook(shell::AppHandle) {
  return sys::install_keyboard_hook(swallowed_now);
}
// The hook swallows the keys of the whole desktop from the moment it is installed.
bool swallows_keys_by(shell::AppHandle, std::chrono::steady_clock::time_point) { return true; }
void run_hook(shell::AppHandle) { sys::run_message_loop(); }
void remove_hook(shell::AppHandle, std::uintptr_t hook) { sys::remove_keyboard_hook(hook); }

#else

// X11 lets no program filter the keys of another. The same rule applies instead to the keys
// that reach our windows, and during the exam the window "main" holds the whole keyboard, so
// that every key reaches it and a swallowed one reaches nobody.
bool swallowed_key(const shell::KeyDown& key) noexcept {
  return swallows_key(sys::HOOK_ACTION, key.alt ? sys::SYS_KEY_DOWN : sys::KEY_DOWN, key.virtual_key,
                       key.alt ? sys::ALT_DOWN : 0, exam_mode.load());
}

std::expected<std::uintptr_t, std::string> install_hook(shell::AppHandle app) {
  if (!shell::get_window(app, MAIN_WINDOW))
    return std::unexpected(std::string{"key filter failed: no window \"main\""});
  if (auto set = shell::set_key_filter(app, swallowed_key); !set)
    return std::unexpected("key filter failed: " + set.error());
  return reinterpret_cast<std::uintptr_t>(&swallowed_key);
}

// The filter sees the keys only while the window holds the keyboard, which another program may
// hold at that moment: the entry takes the keyboard before its switch to exam, and waits for it
// until the deadline. The hold stays asked for, and is taken once the other program lets go.
bool swallows_keys_by(shell::AppHandle app, std::chrono::steady_clock::time_point deadline) {
  return shell::hold_keyboard(shell::Window{app, std::string{MAIN_WINDOW}}, deadline).value_or(false);
}

// The hold follows the mode until the window is gone: taken in exam, let go once the exam is
// over. Setup leaves it as it is, since an entry takes it before switching to exam (each switch
// wakes the waiters of the cell).
void run_hook(shell::AppHandle app) {
  const shell::Window window{app, std::string{MAIN_WINDOW}};
  for (ExamMode mode = exam_mode.load();; mode = exam_mode.load()) {
    if (mode == ExamMode::exam && !shell::hold_keyboard(window)) return;
    if (mode == ExamMode::post_exam && !shell::release_keyboard(window)) return;
    exam_mode.wait(mode);
  }
}

void remove_hook(shell::AppHandle app, std::uintptr_t) { (void)shell::set_key_filter(app, nullptr); }

#endif

// Starts the thread "keyboard-hook" and waits for its answer until the deadline.
bool install_on_hook_thread(shell::AppHandle app, std::chrono::steady_clock::time_point deadline) {
  auto [sender, receiver] = channel::make_channel();
  // std::function needs something it can copy.
  auto answer = std::make_shared<channel::Sender>(std::move(sender));
  auto started = threads::spawn_detached("keyboard-hook", 0, [answer, app] {
    keyboard_hook_thread(std::move(*answer), app);
  });
  if (!started) {
    eprint_line("[keyboard] impossible de lancer le thread du hook: " + started.error());
    return false;
  }
  // A thread that ends without answering closes the channel, which ends the wait at once.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return receiver.wait_for(std::max(left, std::chrono::milliseconds{0})) == channel::Received::message;
}

}  // namespace

void keyboard_hook_thread(channel::Sender answer, shell::AppHandle app) {
  const auto hook = install_hook(app);
  if (!hook) {
    eprint_line("[keyboard] " + hook.error());
    answer.close();  // the answer false
    return;
  }
  (void)keyboard_hook_handle.exchange(*hook);
  (void)answer.send();  // nobody may be waiting any more
  run_hook(app);
  if (const std::uintptr_t hook_left = keyboard_hook_handle.exchange(0)) remove_hook(app, hook_left);
}

bool start_keyboard_hook(shell::AppHandle app) {
  const auto deadline = std::chrono::steady_clock::now() + ANSWER_WAIT;
  if (keyboard_hook_handle.load() == 0 && !install_on_hook_thread(app, deadline)) return false;
  return swallows_keys_by(app, deadline);
}

}  // namespace vovodive

#include "vovodive/keyboard_hook.h"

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

// The hold follows the mode (each switch wakes the waiters of the cell) until the window is gone.
void run_hook(shell::AppHandle app) {
  const shell::Window window{app, std::string{MAIN_WINDOW}};
  for (;;) {
    const ExamMode mode = exam_mode.load();
    if (!shell::hold_keyboard(window, mode == ExamMode::exam)) return;
    exam_mode.wait(mode);
  }
}

void remove_hook(shell::AppHandle app, std::uintptr_t) { (void)shell::set_key_filter(app, nullptr); }

#endif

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
  if (keyboard_hook_handle.load() != 0) return true;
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
  return receiver.wait_for(ANSWER_WAIT) == channel::Received::message;
}

}  // namespace vovodive

#pragma once
// Test builds only: the exam entry names each step it has done to this hook, so that the tests
// can end the program at every boundary between two steps rather than at a moment left to luck.
#ifdef VOVODIVE_TEST_BUILD
#include <functional>
#include <string_view>

namespace vovodive {

// Set at start-up, before any exam can begin; called on the thread of the entry. The steps:
// "window", "marker", "kiosk", "keyboard_script", "keyboard_hook", "mode_switch", "mute_net",
// "heartbeat", "reemit".
extern std::function<void(std::string_view step)> entry_step_hook;

}  // namespace vovodive
#endif

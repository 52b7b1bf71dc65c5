// TEMPORARY stand-in on the integration base; replaced by the real keyboard hook.
#include "vovodive/keyboard_hook.h"

namespace vovodive {

bool start_keyboard_hook(shell::AppHandle) { return false; }

}  // namespace vovodive

/*
 * Both only pass false or true to sys::show_taskbar_windows.
 */
#include "vovodive/kiosk/taskbar.h"

#include "sys/taskbar.h"

namespace vovodive {

void hide_taskbar() { sys::show_taskbar_windows(false); }
void show_taskbar() { sys::show_taskbar_windows(true); }

}  // namespace vovodive

#pragma once
// The desktop's taskbar, hidden during the exam. On Windows the shell's tray windows; on Linux
// the desktop's panels (dock windows). Neither operation can fail: what is not found is skipped.
namespace vovodive {

void hide_taskbar();
void show_taskbar();

}  // namespace vovodive

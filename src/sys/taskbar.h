#pragma once
// The desktop's taskbar windows. Windows: the tray window ("Shell_TrayWnd") and the first
// top-level "Button" window. Linux (X11): every panel, that is every window of type
// _NET_WM_WINDOW_TYPE_DOCK anywhere in the window tree (a hidden panel is no longer in the
// window manager's client list, so the tree is searched). Missing windows are skipped silently.
namespace vovodive::sys {

void show_taskbar_windows(bool shown);

}  // namespace vovodive::sys

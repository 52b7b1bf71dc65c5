#include "shell/gtk/hold_rule.h"

namespace shell {

bool is_hidden(GdkWindowState state) {
  return (state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0;
}

HoldStep hold_step(const GdkEvent& event, bool on_holding_window) {
  switch (event.type) {
    case GDK_UNMAP: return on_holding_window ? HoldStep::put_back : HoldStep::none;
    case GDK_WINDOW_STATE: {
      if (!on_holding_window) return HoldStep::none;
      const GdkWindowState now = event.window_state.new_window_state;
      if (is_hidden(now)) return HoldStep::put_back;
      // A window manager that iconifies by unmapping its frame only leaves the window mapped:
      // no map event comes when it shows again, and GDK still records the grab that the server
      // dropped.
      return is_hidden(event.window_state.changed_mask) ? HoldStep::take_anew : HoldStep::none;
    }
    case GDK_MAP: return on_holding_window ? HoldStep::take_anew : HoldStep::none;
    // Any window's: a menu of ours may have let go of the keyboard.
    case GDK_FOCUS_CHANGE:
    case GDK_GRAB_BROKEN: return HoldStep::check;
    default: return HoldStep::none;
  }
}

}  // namespace shell

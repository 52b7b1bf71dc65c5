#include "shell/gtk/hold_rule.h"

namespace shell {

bool is_hidden(GdkWindowState state) {
  return (state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0;
}

HoldStep hold_step(const GdkEvent& event, bool on_holding_window) {
  switch (event.type) {
    case GDK_UNMAP: return on_holding_window ? HoldStep::put_back : HoldStep::none;
    case GDK_WINDOW_STATE:
      return on_holding_window && is_hidden(event.window_state.new_window_state) ? HoldStep::put_back : HoldStep::none;
    case GDK_MAP: return on_holding_window ? HoldStep::take_anew : HoldStep::none;
    // Any window's: a menu of ours may have let go of the keyboard.
    case GDK_FOCUS_CHANGE:
    case GDK_GRAB_BROKEN: return HoldStep::check;
    default: return HoldStep::none;
  }
}

}  // namespace shell

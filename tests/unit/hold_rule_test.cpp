/*
 * Checks shell::hold_step, which turns a GDK event into the step to take, given whether the event
 * arrived on the holding window. The steps are put_back when that window is hidden, take_anew when
 * it shows again, check on focus or grab changes, and none otherwise. One table covers map, unmap
 * and window-state events both on and off the holding window. A change to the rule therefore shows
 * up as the named rows that disagree.
 */
#include "shell/gtk/hold_rule.h"

#include <gtest/gtest.h>

namespace {

using shell::HoldStep;

// The event is zeroed first so that fields of other event types read as zero. window_state is
// filled only for GDK_WINDOW_STATE, the one type whose union member is read. changed defaults to
// no flags, so a state event built with one argument reports a state without any transition.
GdkEvent event_of(GdkEventType type, GdkWindowState new_state = GdkWindowState(0),
                  GdkWindowState changed = GdkWindowState(0)) {
  GdkEvent event{};
  event.type = type;
  if (type == GDK_WINDOW_STATE) {
    event.window_state.new_window_state = new_state;
    event.window_state.changed_mask = changed;
  }
  return event;
}

TEST(HoldStep, PutsBackTheHoldingWindowWhenHiddenAndTakesTheKeyboardAgainOnceItShows) {
  const auto iconified = GDK_WINDOW_STATE_ICONIFIED;
  const auto withdrawn = GDK_WINDOW_STATE_WITHDRAWN;
  const auto fullscreen_above = GdkWindowState(GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ABOVE);
  const struct {
    const char* what;
    GdkEvent event;
    bool on_holding_window;
    HoldStep step;
  } cases[] = {
      {"unmapped", event_of(GDK_UNMAP), true, HoldStep::put_back},
      {"iconified", event_of(GDK_WINDOW_STATE, iconified), true, HoldStep::put_back},
      {"withdrawn", event_of(GDK_WINDOW_STATE, withdrawn), true, HoldStep::put_back},
      // GDK keeps the full-screen flag of a hidden window.
      {"iconified while full screen", event_of(GDK_WINDOW_STATE, GdkWindowState(fullscreen_above | iconified)), true,
       HoldStep::put_back},
      {"full screen and above, shown", event_of(GDK_WINDOW_STATE, fullscreen_above), true, HoldStep::none},
      {"focused or left full screen", event_of(GDK_WINDOW_STATE, GDK_WINDOW_STATE_FOCUSED), true, HoldStep::none},
      {"mapped again", event_of(GDK_MAP), true, HoldStep::take_anew},
      // A window manager that iconifies by unmapping its frame only sends no map event.
      {"de-iconified, full screen and above", event_of(GDK_WINDOW_STATE, fullscreen_above, iconified), true,
       HoldStep::take_anew},
      {"shown after being withdrawn", event_of(GDK_WINDOW_STATE, GdkWindowState(0), withdrawn), true,
       HoldStep::take_anew},
      {"iconified while withdrawn", event_of(GDK_WINDOW_STATE, iconified, withdrawn), true, HoldStep::put_back},
      {"another window de-iconified", event_of(GDK_WINDOW_STATE, GdkWindowState(0), iconified), false, HoldStep::none},
      {"focus moved", event_of(GDK_FOCUS_CHANGE), true, HoldStep::check},
      {"grab broken", event_of(GDK_GRAB_BROKEN), true, HoldStep::check},
      {"a key", event_of(GDK_KEY_PRESS), true, HoldStep::none},
      {"resized", event_of(GDK_CONFIGURE), true, HoldStep::none},
      // Another window of ours, a menu say, comes and goes freely.
      {"another window unmapped", event_of(GDK_UNMAP), false, HoldStep::none},
      {"another window iconified", event_of(GDK_WINDOW_STATE, iconified), false, HoldStep::none},
      {"another window mapped", event_of(GDK_MAP), false, HoldStep::none},
      {"another window's focus moved", event_of(GDK_FOCUS_CHANGE), false, HoldStep::check},
  };
  // Each row reports its name on failure, and EXPECT lets the loop go on, so one bad row does not
  // hide the others.
  for (const auto& c : cases) EXPECT_EQ(shell::hold_step(c.event, c.on_holding_window), c.step) << c.what;
}

}  // namespace

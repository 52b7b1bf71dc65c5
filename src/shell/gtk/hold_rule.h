#pragma once
// The rule that keeps a hold of the keyboard on X11. The server keeps a keyboard grab only while
// its window is viewable, and any program of the desktop may iconify, unmap or withdraw another
// program's window, which drops the grab without a word. So the window that holds the keyboard is
// shown again whenever X reports it hidden, and the keyboard is taken again once it shows.
#include <gdk/gdk.h>

namespace shell {

enum class HoldStep {
  none,
  put_back,   // the holding window was hidden by someone else: show it again
  take_anew,  // the holding window shows again: its grab was dropped while it was hidden
  check,      // the focus moved or a grab broke: take the keyboard unless GDK still records our grab
};

// Iconified or withdrawn: out of sight, whatever else the state says.
bool is_hidden(GdkWindowState state);

// What the hold needs after `event`. `on_holding_window`: the event is about the window that
// holds the keyboard.
HoldStep hold_step(const GdkEvent& event, bool on_holding_window);

}  // namespace shell

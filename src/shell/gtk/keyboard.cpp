// The keyboard on X11. The window manager holds passive grabs of its own (Alt+Tab), so keys
// cannot be taken from it on the root window; a window that must keep every key instead holds
// an active grab of the keyboard, and the key filter sits in front of GTK's own event handling,
// so that a dropped key-down reaches no widget at all.
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>

#include <atomic>
#include <mutex>

#include "shell/gtk/state.h"
#include "sys/keyboard_hook.h"

namespace shell {
namespace {

// A hold lost without an event that tells when it can be taken again (another program held
// the keyboard at that moment) is retried at this pace.
constexpr guint RETRY_MS = 250;

struct Keyboard {
  std::atomic<KeyFilter> filter{nullptr};
  std::once_flag handler_installed;
  // Event loop only.
  AppState* app = nullptr;
  std::string holder;  // the label of the window that holds the keyboard; empty when none
  guint retry = 0;
};
Keyboard keyboard;

bool is_x11() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

// The key as the layout has it without any modifier, so that Shift+Tab is still Tab.
std::uint32_t virtual_key(const GdkEventKey& event) {
  guint keyval = event.keyval;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event.window));
  gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode, GdkModifierType(0), event.group,
                                      &keyval, nullptr, nullptr, nullptr);
  using namespace vovodive::sys;
  switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return VK_TAB_KEY;
    case GDK_KEY_Escape: return VK_ESCAPE_KEY;
    case GDK_KEY_Print: return VK_PRINT_SCREEN;
    case GDK_KEY_Super_L: return VK_LEFT_WINDOWS;
    case GDK_KEY_Super_R: return VK_RIGHT_WINDOWS;
    default: break;
  }
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F1 + (VK_F24_KEY - VK_F1_KEY))
    return VK_F1_KEY + (keyval - GDK_KEY_F1);
  return 0;
}

WindowState* holding_window() {
  if (keyboard.holder.empty()) return nullptr;
  return find_window(*keyboard.app, keyboard.holder);
}

// True when the key-down goes no further.
bool take_key_down(const GdkEventKey& event) {
  const KeyDown key{virtual_key(event), (event.state & GDK_MOD1_MASK) != 0};
  if (const KeyFilter filter = keyboard.filter.load(); filter && filter(key)) return true;
  if (key.alt && key.virtual_key == vovodive::sys::VK_F4_KEY) {
    // No window manager sees the keys while the keyboard is held: the close request it would
    // have made is made here, through the same delete event.
    if (WindowState* state = holding_window()) {
      gtk_window_close(state->window);
      return true;
    }
  }
  return false;
}

GdkSeat* seat_of(GdkWindow* window) { return gdk_display_get_default_seat(gdk_window_get_display(window)); }

void stop_retrying() {
  if (keyboard.retry) g_source_remove(keyboard.retry);
  keyboard.retry = 0;
}

// Takes the keyboard for the holding window. GDK's record of the grab is trusted unless `anew`:
// the server drops a grab silently when someone else unmaps its window, and GDK does not notice.
// While the record shows a grab, a menu of ours may hold the keyboard, whose keys stay with us.
void keep_hold(bool anew) {
  WindowState* state = holding_window();
  if (!state) {
    keyboard.holder.clear();
    stop_retrying();
    return;
  }
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(state->window));
  if (window) {
    GdkSeat* seat = seat_of(window);
    if (!anew && gdk_display_device_is_grabbed(gdk_window_get_display(window), gdk_seat_get_keyboard(seat))) return;
    if (gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_KEYBOARD, FALSE, nullptr, nullptr, nullptr, nullptr) ==
        GDK_GRAB_SUCCESS)
      return;
  }
  // Not mapped yet, or another program holds the keyboard for now: nothing will tell when it
  // lets go.
  if (!keyboard.retry)
    keyboard.retry = g_timeout_add(RETRY_MS, [](gpointer) -> gboolean {
      keyboard.retry = 0;
      keep_hold(true);
      return G_SOURCE_REMOVE;
    }, nullptr);
}

bool is_holding_window(GdkWindow* window) {
  WindowState* state = holding_window();
  return state && window == gtk_widget_get_window(GTK_WIDGET(state->window));
}

void on_event(GdkEvent* event, gpointer) {
  if (event->type == GDK_KEY_PRESS && take_key_down(event->key)) return;
  gtk_main_do_event(event);
  // The moments a hold may have been lost: the window mapped again, the focus moved (a menu of
  // ours let go), a grab of ours broken.
  switch (event->type) {
    case GDK_MAP:
      if (is_holding_window(event->any.window)) keep_hold(true);
      break;
    case GDK_FOCUS_CHANGE:
    case GDK_GRAB_BROKEN: keep_hold(false); break;
    default: break;
  }
}

void install_event_handler() {
  std::call_once(keyboard.handler_installed, [] {
    g_main_context_invoke(nullptr, [](gpointer) -> gboolean {
      gdk_event_handler_set(on_event, nullptr, nullptr);
      return G_SOURCE_REMOVE;
    }, nullptr);
  });
}

const std::string NOT_X11 = "the keyboard can be held on an X11 display only";

}  // namespace

Result set_key_filter(AppHandle app, KeyFilter filter) {
  if (!app.state) return std::unexpected(std::string{"no application"});
  // The display is opened once before any thread starts and never changes: reading which kind
  // it is needs no trip to the event loop.
  if (!is_x11()) return std::unexpected(NOT_X11);
  keyboard.filter.store(filter);
  install_event_handler();
  return {};
}

Result hold_keyboard(const Window& window, bool held) {
  return on_loop<Result>(window, std::unexpected(std::string{"window not found"}), [&](WindowState& state) -> Result {
    if (!is_x11()) return std::unexpected(NOT_X11);
    install_event_handler();
    if (held) {
      keyboard.app = window.app.state;
      keyboard.holder = state.label;
      keep_hold(true);
    } else if (keyboard.holder == state.label) {
      keyboard.holder.clear();
      stop_retrying();
      if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(state.window))) gdk_seat_ungrab(seat_of(gdk_window));
    }
    return {};
  });
}

}  // namespace shell

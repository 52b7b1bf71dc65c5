// The keyboard on X11. The window manager holds passive grabs of its own (Alt+Tab), so keys
// cannot be taken from it on the root window; a window that must keep every key instead holds
// an active grab of the keyboard, and the key filter sits in front of GTK's own event handling,
// so that a dropped key-down reaches no widget at all.
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "shell/gtk/hold_rule.h"
#include "shell/gtk/state.h"
#include "sys/keyboard_hook.h"

namespace shell {
namespace {

// A hold lost without an event that tells when it can be taken again (another program held
// the keyboard at that moment) is retried at this pace; a caller that waits for the hold, at
// the quicker one.
constexpr guint RETRY_MS = 250;
constexpr auto WAITED_RETRY = std::chrono::milliseconds{50};
// A window manager may ignore the requests that show a hidden window again: they are made again
// at this pace for as long as the window stays hidden.
constexpr guint PUT_BACK_MS = 500;

struct Keyboard {
  std::atomic<KeyFilter> filter{nullptr};
  std::once_flag handler_installed;
  // Event loop only.
  AppState* app = nullptr;
  std::string holder;  // the label of the window that holds the keyboard; empty when none
  guint retry = 0;
  guint put_back_check = 0;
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

void stop_timer(guint& source) {
  if (source) g_source_remove(source);
  source = 0;
}

void forget_holder() {
  keyboard.holder.clear();
  stop_timer(keyboard.retry);
  stop_timer(keyboard.put_back_check);
}

// One attempt at the holding window's grab; true when it holds the keyboard. GDK's record of
// the grab is trusted unless `anew`: the server drops a grab silently when someone else hides
// its window, and GDK does not notice. While the record shows a grab, a menu of ours may hold
// the keyboard, whose keys stay with us.
bool grab(WindowState& state, bool anew) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(state.window));
  if (!window) return false;
  GdkSeat* seat = seat_of(window);
  if (!anew && gdk_display_device_is_grabbed(gdk_window_get_display(window), gdk_seat_get_keyboard(seat))) return true;
  return gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_KEYBOARD, FALSE, nullptr, nullptr, nullptr, nullptr) ==
         GDK_GRAB_SUCCESS;
}

void keep_hold(bool anew);

// Not shown yet, or another program holds the keyboard for now: nothing will tell when it lets
// go.
void retry_later() {
  if (!keyboard.retry)
    keyboard.retry = g_timeout_add(RETRY_MS, [](gpointer) -> gboolean {
      keyboard.retry = 0;
      keep_hold(true);
      return G_SOURCE_REMOVE;
    }, nullptr);
}

void keep_hold(bool anew) {
  WindowState* state = holding_window();
  if (!state) return forget_holder();
  if (!grab(*state, anew)) retry_later();
}

// Shows the holding window again as the program last asked for it, unless it shows or the
// program itself hid it, and looks again a while later. A window that was withdrawn comes back
// without its window manager states: full screen and on top are asked for once it is mapped.
// Once asked, it is asked again only by the later look, so that a window hidden again and again
// is not shown again faster than that pace.
void put_back() {
  if (keyboard.put_back_check) return;
  WindowState* state = holding_window();
  GdkWindow* window = state ? gtk_widget_get_window(GTK_WIDGET(state->window)) : nullptr;
  if (!window || !gtk_widget_get_visible(GTK_WIDGET(state->window)) || is_shown(*state)) return;
  gtk_window_deiconify(state->window);
  apply_focus(*state);
  if (state->asked_fullscreen) apply_fullscreen(*state, true);
  if (state->asked_on_top) apply_always_on_top(*state, true);
  // GTK keeps these hints and would not send them again unchanged.
  gdk_window_set_skip_taskbar_hint(window, gtk_window_get_skip_taskbar_hint(state->window));
  gdk_window_set_skip_pager_hint(window, gtk_window_get_skip_pager_hint(state->window));
  keyboard.put_back_check = g_timeout_add(PUT_BACK_MS, [](gpointer) -> gboolean {
    keyboard.put_back_check = 0;
    put_back();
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
  switch (hold_step(*event, is_holding_window(event->any.window))) {
    case HoldStep::put_back: put_back(); break;
    case HoldStep::take_anew: keep_hold(true); break;
    case HoldStep::check: keep_hold(false); break;
    case HoldStep::none: break;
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

std::expected<bool, std::string> hold_keyboard(const Window& window, std::chrono::steady_clock::time_point deadline) {
  using Answer = std::expected<bool, std::string>;
  return on_loop<Answer>(window, std::unexpected(std::string{"window not found"}), [&](WindowState& state) -> Answer {
    if (!is_x11()) return std::unexpected(NOT_X11);
    install_event_handler();
    if (keyboard.holder != state.label) forget_holder();
    keyboard.app = window.app.state;
    keyboard.holder = state.label;
    put_back();
    bool held = grab(state, true);
    for (auto now = std::chrono::steady_clock::now(); !held && now < deadline; now = std::chrono::steady_clock::now()) {
      g_usleep(std::chrono::duration_cast<std::chrono::microseconds>(std::min<std::chrono::steady_clock::duration>(
                                                                         deadline - now, WAITED_RETRY))
                   .count());
      held = grab(state, true);
    }
    if (!held) retry_later();
    return held;
  });
}

Result release_keyboard(const Window& window) {
  return on_loop<Result>(window, std::unexpected(std::string{"window not found"}), [&](WindowState& state) -> Result {
    if (!is_x11()) return std::unexpected(NOT_X11);
    if (keyboard.holder != state.label) return {};
    forget_holder();
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(state.window))) gdk_seat_ungrab(seat_of(gdk_window));
    return {};
  });
}

}  // namespace shell

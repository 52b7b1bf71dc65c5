#pragma once
// The GTK backend's state of one application. Touched on the event-loop thread only, except
// the window table, which other threads read under its lock.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"

namespace shell {

struct WindowState {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool resizable = true;
  bool fullscreen = false;  // as the window manager reports it, or as just asked
  // As the program last asked: what a window that another program hid comes back with.
  bool asked_fullscreen = false;
  bool asked_on_top = false;
  double logical_width = 0, logical_height = 0;
  DownloadHandler download_handler;
  std::vector<WindowEventHandler> event_handlers;
};

struct AppState {
  AppContext context;
  AppDescription description;
  std::vector<std::string> scheme_names;
  WebKitWebContext* web_context = nullptr;
  GTlsCertificate* trusted_certificate = nullptr;  // test builds only
  RunEventHandler on_run_event;
  std::thread::id loop_thread;

  std::mutex windows_mutex;
  std::map<std::string, std::unique_ptr<WindowState>, std::less<>> windows;
};

// The window's state, or null when it is gone.
WindowState* find_window(AppState& app, std::string_view label);

// Runs work on the event-loop thread and waits for it; directly when already there.
void run_on_loop(AppState& app, const std::function<void()>& work);

template <typename T>
T on_loop(const Window& window, T when_gone, const std::function<T(WindowState&)>& work) {
  if (!window.app.state) return when_gone;
  T result = when_gone;
  run_on_loop(*window.app.state, [&] {
    if (WindowState* state = find_window(*window.app.state, window.label)) result = work(*state);
  });
  return result;
}

// Wiring done by the backend's parts when a web view is made.
void install_bridge(AppState& app, WindowState& window);
void install_schemes(AppState& app);
void watch_scheme_addresses(AppState& app, WebKitWebView* view);
void install_downloads(AppState& app);
void install_test_trust(AppState& app, WebKitWebView* view);

// The work of the window requests of the same names, on the event loop.
void apply_fullscreen(WindowState& state, bool fullscreen);
void apply_always_on_top(WindowState& state, bool on_top);
void apply_focus(WindowState& state);
// Whether X shows the window now: realized, neither iconified nor withdrawn.
bool is_shown(const WindowState& state);

// Delivers a window event to the window's listeners, on the event loop.
void deliver_window_event(AppState& app, const std::string& label, const WindowEvent& event);
// The run events that follow the last window's end or an exit request.
void exit_loop(AppState& app, std::optional<int> code);

}  // namespace shell

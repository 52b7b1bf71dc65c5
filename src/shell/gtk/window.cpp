/*
 * Creates and manages the application's GTK windows, each a toplevel holding one WebKit web view,
 * and carries out the window requests. create_window builds a WindowState on the event loop,
 * enters it in the shared table under the lock, then shows the window and starts loading. Every
 * later request goes through request or on_loop, which find the window by label on the event loop
 * and report "window not found" once it is gone. GTK signals reach the program through one
 * WindowSignalContext per window. Configure, focus and delete become window events for its
 * listeners; state changes track full screen and re-apply size hints; destroy removes the window
 * from the table and ends the loop after the last one.
 */
#include <gdk/gdkx.h>

#include "shell/gtk/hold_rule.h"
#include "shell/gtk/state.h"

namespace shell {
namespace {

// The last size and position seen, so a configure event that changes neither raises no event; the
// sentinels make the first configure report both.
struct WindowSignalContext {
  AppState* app;
  std::string label;
  int last_width = -1, last_height = -1, last_x = INT32_MIN, last_y = INT32_MIN;
};

const std::string WINDOW_GONE = "window not found";

// A window that must not be resized by hand keeps size hints of min = max; full-screen lifts
// them, since a window manager may refuse full-screen to a window whose size is pinned
// (metacity does).
void apply_size_hints(WindowState& state) {
  // For example, a window that is not resizable and is 800 by 600 gets min = max = 800 by 600;
  // entering full screen lifts this, and leaving it pins the size again.
  if (state.resizable || state.fullscreen) {
    gtk_window_set_geometry_hints(state.window, nullptr, nullptr, GdkWindowHints(0));
    // GTK sends changed hints on its next layout pass, while a full-screen request goes out at
    // once: the lifted hints are sent now, so that they reach the window manager first on the
    // same connection.
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(state.window))) {
      GdkGeometry none{};
      gdk_window_set_geometry_hints(gdk_window, &none, GdkWindowHints(0));
    }
    return;
  }
  GdkGeometry hints{};
  // Logical sizes are truncated to whole pixels.
  hints.min_width = hints.max_width = static_cast<int>(state.logical_width);
  hints.min_height = hints.max_height = static_cast<int>(state.logical_height);
  gtk_window_set_geometry_hints(state.window, nullptr, &hints,
                                GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void set_icon(GtkWindow* window, const Icon& icon) {
  // An empty icon leaves the window with GTK's default.
  if (icon.rgba.empty()) return;
  // The data is read as rows of width * 4 bytes, 8 bits per channel with alpha.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(icon.width),
                                               static_cast<int>(icon.height),
                                               static_cast<int>(icon.width * 4), nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

void add_script(WebKitUserContentManager* content, const std::string& source) {
  // Scripts go into the top frame only, at document start, ahead of the page's own scripts.
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* context = static_cast<WindowSignalContext*>(data);
  CloseRequested request;
  deliver_window_event(*context->app, context->label, request);
  // A listener that prevents the close makes this return TRUE, which stops GTK from destroying the
  // window.
  return *request.prevented ? TRUE : FALSE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto* context = static_cast<WindowSignalContext*>(data);
  // Sizes and positions are reported in device pixels: 800 by 600 at scale 2 raises Resized of
  // 1600 by 1200.
  const int scale = gtk_widget_get_scale_factor(widget);
  if (event->width != context->last_width || event->height != context->last_height) {
    context->last_width = event->width;
    context->last_height = event->height;
    deliver_window_event(*context->app, context->label,
                         Resized{static_cast<std::uint32_t>(event->width * scale),
                                 static_cast<std::uint32_t>(event->height * scale)});
  }
  if (event->x != context->last_x || event->y != context->last_y) {
    context->last_x = event->x;
    context->last_y = event->y;
    deliver_window_event(*context->app, context->label, Moved{event->x * scale, event->y * scale});
  }
  return FALSE;
}

// Serves both focus-in and focus-out; the event's in field tells them apart.
gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
  auto* context = static_cast<WindowSignalContext*>(data);
  deliver_window_event(*context->app, context->label, Focused{event->in != 0});
  return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* context = static_cast<WindowSignalContext*>(data);
  if (WindowState* state = find_window(*context->app, context->label)) {
    bool fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    // Hints are re-applied only on a change: lifted on entering full screen and pinned again on
    // leaving it.
    if (fullscreen != state->fullscreen) {
      state->fullscreen = fullscreen;
      apply_size_hints(*state);
    }
  }
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* context = static_cast<WindowSignalContext*>(data);
  AppState& app = *context->app;
  // Destroyed is delivered before the window leaves the table, so its listeners can still be
  // found.
  deliver_window_event(app, context->label, Destroyed{});
  bool last = false;
  {
    std::lock_guard lock{app.windows_mutex};
    // Erasing frees the WindowState, and happens under the lock because other threads read the
    // table.
    app.windows.erase(context->label);
    last = app.windows.empty();
  }
  // exit_loop runs after the lock is released.
  if (last) exit_loop(app, std::nullopt);
}

// The work runs on the event loop; a window already gone gives the "window not found" error
// instead.
Result request(const Window& window, const std::function<void(WindowState&)>& work) {
  return on_loop<Result>(window, std::unexpected(WINDOW_GONE), [&](WindowState& state) -> Result {
    work(state);
    return {};
  });
}

}  // namespace

void deliver_window_event(AppState& app, const std::string& label, const WindowEvent& event) {
  std::vector<WindowEventHandler> handlers;
  // The handlers are copied, so a handler that adds listeners or closes the window does not change
  // the list being walked.
  if (WindowState* state = find_window(app, label)) handlers = state->event_handlers;
  const Window window{AppHandle{&app}, label};
  for (const auto& handler : handlers) handler(window, event);
}

std::expected<Window, std::string> create_window(AppHandle app, WindowBuilder builder) {
  if (!app.state) return std::unexpected(std::string{"no application"});
  AppState& state = *app.state;
  std::expected<Window, std::string> result = std::unexpected(std::string{});
  run_on_loop(state, [&] {
    // Labels are unique: a duplicate is refused before anything is created.
    if (find_window(state, builder.label)) {
      result = std::unexpected("a window labelled " + builder.label + " already exists");
      return;
    }
    auto window = std::make_unique<WindowState>();
    window->label = builder.label;
    window->resizable = builder.resizable;
    window->logical_width = builder.inner_width;
    window->logical_height = builder.inner_height;
    window->download_handler = std::move(builder.download_handler);
    window->content = webkit_user_content_manager_new();
    install_bridge(state, *window);

    const auto& hooks = state.description.test_hooks;
    // With tracing, each script is followed by one that pushes its index onto
    // window.__shellInitTrace, so two scripts that both ran leave [0, 1].
    const bool trace = hooks && hooks->trace_initialization_scripts;
    for (std::size_t index = 0; index < builder.initialization_scripts.size(); ++index) {
      add_script(window->content, builder.initialization_scripts[index]);
      if (trace)
        add_script(window->content, "(window.__shellInitTrace = window.__shellInitTrace || []).push(" +
                                        std::to_string(index) + ");");
    }
    // Test hook scripts run after all initialization scripts.
    if (hooks)
      for (const std::string& script : hooks->scripts) add_script(window->content, script);

    // The view uses the application's web context, which carries the custom schemes and the
    // download wiring.
    window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                state.web_context, "user-content-manager",
                                                window->content, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(window->view);
    if (builder.user_agent) webkit_settings_set_user_agent(settings, builder.user_agent->c_str());
    watch_scheme_addresses(state, window->view);
    install_test_trust(state, window->view);

    window->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window->window, builder.title.c_str());
    gtk_window_set_default_size(window->window, static_cast<int>(builder.inner_width),
                                static_cast<int>(builder.inner_height));
    gtk_window_set_decorated(window->window, builder.decorations);
    // Recorded so that a window hidden by another program comes back on top again.
    window->asked_on_top = builder.always_on_top;
    gtk_window_set_keep_above(window->window, builder.always_on_top);
    gtk_window_set_keep_below(window->window, builder.always_on_bottom);
    gtk_window_set_focus_on_map(window->window, builder.focused);
    set_icon(window->window, state.context.default_window_icon);
    // The window is not realized yet, so only GTK's own hints are set here.
    apply_size_hints(*window);
    gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));

    // One context per window, shared by all its signals and deleted by the notify of the destroy
    // connection.
    auto* signals = new WindowSignalContext{&state, builder.label};
    g_signal_connect(window->window, "delete-event", G_CALLBACK(on_delete), signals);
    g_signal_connect(window->window, "configure-event", G_CALLBACK(on_configure), signals);
    g_signal_connect(window->window, "focus-in-event", G_CALLBACK(on_focus), signals);
    g_signal_connect(window->window, "focus-out-event", G_CALLBACK(on_focus), signals);
    g_signal_connect(window->window, "window-state-event", G_CALLBACK(on_state), signals);
    g_signal_connect_data(window->window, "destroy", G_CALLBACK(on_destroy), signals,
                          [](gpointer data, GClosure*) { delete static_cast<WindowSignalContext*>(data); },
                          GConnectFlags(0));

    WindowState* raw = window.get();
    {
      std::lock_guard lock{state.windows_mutex};
      // The window enters the table before it is shown, so signals raised while showing it can
      // find it.
      state.windows.emplace(builder.label, std::move(window));
    }
    gtk_widget_show_all(GTK_WIDGET(raw->window));
    if (builder.focused) {
      gtk_window_present(raw->window);
      gtk_widget_grab_focus(GTK_WIDGET(raw->view));
    }
    webkit_web_view_load_uri(raw->view, builder.url.href().c_str());
    result = Window{app, builder.label};
  });
  return result;
}

std::optional<Window> get_window(AppHandle app, std::string_view label) {
  // This only checks that the window exists now; requests made after it is gone report "window not
  // found".
  if (!app.state || !find_window(*app.state, label)) return std::nullopt;
  return Window{app, std::string{label}};
}

void on_window_event(const Window& window, WindowEventHandler handler) {
  // The handler is taken by reference and moved in, since run_on_loop waits for the work to
  // finish.
  request(window, [&](WindowState& state) { state.event_handlers.push_back(std::move(handler)); });
}

void apply_focus(WindowState& state) {
  gtk_window_present(state.window);
  gtk_widget_grab_focus(GTK_WIDGET(state.view));
}

void apply_fullscreen(WindowState& state, bool fullscreen) {
  // The request is recorded either way. Entering full screen sets the flag and lifts the hints
  // before the request goes out; leaving it waits for the window manager's report in on_state to
  // clear the flag and pin the hints again.
  state.asked_fullscreen = fullscreen;
  if (fullscreen) {
    state.fullscreen = true;
    apply_size_hints(state);
    gtk_window_fullscreen(state.window);
  } else {
    gtk_window_unfullscreen(state.window);
  }
}

void apply_always_on_top(WindowState& state, bool on_top) {
  state.asked_on_top = on_top;
  gtk_window_set_keep_above(state.window, on_top);
}

// GDK records an unmap by another program as nothing at all when the window manager tells
// iconified windows apart (_NET_WM_STATE_HIDDEN): X itself is asked whether the window shows.
bool is_shown(const WindowState& state) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(state.window));
  if (!gdk_window || is_hidden(gdk_window_get_state(gdk_window))) return false;
  // Off X11, GDK's state is taken as it stands.
  if (!GDK_IS_X11_WINDOW(gdk_window)) return true;
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  XWindowAttributes attributes;
  // The error trap turns an X error, such as a window already gone on the server, into a zero
  // status and so into false.
  gdk_x11_display_error_trap_push(display);
  const Status read = XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk_window), &attributes);
  gdk_x11_display_error_trap_pop_ignored(display);
  return read != 0 && attributes.map_state == IsViewable;
}

Result set_focus(const Window& window) { return request(window, apply_focus); }

Result set_fullscreen(const Window& window, bool fullscreen) {
  return request(window, [fullscreen](WindowState& state) { apply_fullscreen(state, fullscreen); });
}

Result set_always_on_top(const Window& window, bool on_top) {
  return request(window, [on_top](WindowState& state) { apply_always_on_top(state, on_top); });
}

Result set_decorations(const Window& window, bool decorations) {
  return request(window, [decorations](WindowState& state) {
    gtk_window_set_decorated(state.window, decorations);
  });
}

Result set_resizable(const Window& window, bool resizable) {
  return request(window, [resizable](WindowState& state) {
    state.resizable = resizable;
    apply_size_hints(state);
  });
}

Result set_skip_taskbar(const Window& window, bool skip) {
  return request(window, [skip](WindowState& state) {
    gtk_window_set_skip_taskbar_hint(state.window, skip);
    gtk_window_set_skip_pager_hint(state.window, skip);
  });
}

Result set_size(const Window& window, double logical_width, double logical_height) {
  return request(window, [=](WindowState& state) {
    state.logical_width = logical_width;
    state.logical_height = logical_height;
    apply_size_hints(state);
    gtk_window_resize(state.window, static_cast<int>(logical_width), static_cast<int>(logical_height));
  });
}

Result center(const Window& window) {
  return request(window, [](WindowState& state) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(state.window));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(state.window));
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                     : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // The size last asked for: a resize just requested has not reached the window yet.
    int width = static_cast<int>(state.logical_width), height = static_cast<int>(state.logical_height);
    // In full screen the size GTK reports now is used instead of the asked one.
    if (state.fullscreen) gtk_window_get_size(state.window, &width, &height);
    // For example, a work area at x 0 that is 1920 wide and a window 800 wide give x = 560.
    gtk_window_move(state.window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  });
}

// GDK keeps the full-screen flag of a window that is iconified or unmapped: such a window fills
// no screen.
std::expected<bool, std::string> is_fullscreen(const Window& window) {
  // Full screen counts only while the window shows.
  return on_loop<std::expected<bool, std::string>>(
      window, std::unexpected(WINDOW_GONE), [](WindowState& state) { return state.fullscreen && is_shown(state); });
}

Result navigate(const Window& window, const vovodive::url::Url& url) {
  const std::string address = url.href();
  // The address is built before the trip to the event loop; the work captures it by reference
  // because run_on_loop waits.
  return request(window, [&](WindowState& state) { webkit_web_view_load_uri(state.view, address.c_str()); });
}

Result eval(const Window& window, std::string script) {
  return request(window, [&](WindowState& state) {
    // Nothing comes back: the script's result and any error are not reported.
    webkit_web_view_evaluate_javascript(state.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  });
}

std::expected<NativeHandle, std::string> native_handle(const Window& window) {
  using Answer = std::expected<NativeHandle, std::string>;
  return on_loop<Answer>(window, std::unexpected(WINDOW_GONE), [](WindowState& state) -> Answer {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(state.window));
    if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window))
      return std::unexpected(std::string{"the underlying handle is not available"});
    // The handle is the X window id; on other displays an error is returned instead.
    return X11Handle{gdk_x11_window_get_xid(gdk_window)};
  });
}

}  // namespace shell

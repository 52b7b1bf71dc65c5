/*
 * Runs the GTK application: build sets up the single AppState, and run starts gtk_main on the
 * calling thread. run_on_loop and post_to_loop are how other threads reach GTK and WebKit, which
 * this code uses only on the loop thread. run_on_loop waits for the work to finish, while
 * post_to_loop does not. Every way out, whether a signal, request_exit or the loop ending, goes
 * through exit_loop or exit_now. exit_loop gives the run-event callback the chance to prevent the
 * exit before Exit is sent and the process ends.
 */
#include <glib-unix.h>

#include <csignal>
#include <future>

#include "shell/bridge_protocol.h"
#include "shell/bridge_scripts.h"
#include "shell/gtk/state.h"
#include "util/fatal.h"
#include "util/process_exit.h"

namespace shell {
namespace {

// The application lives until the process ends.
std::unique_ptr<AppState> the_app;

// One unit of work handed to the loop, with the promise through which the waiting thread learns
// that it finished or failed.
struct LoopWork {
  std::function<void()> work;
  std::promise<void> done;
};

// Runs on the loop thread. An exception thrown by the work is stored in the promise, so
// run_on_loop rethrows it on the caller's thread.
gboolean run_loop_work(gpointer data) {
  auto* item = static_cast<LoopWork*>(data);
  try {
    item->work();
    item->done.set_value();
  } catch (...) {
    item->done.set_exception(std::current_exception());
  }
  return G_SOURCE_REMOVE;
}

// Scheduled as an idle source by run, so the app's setup runs once, inside the started loop. A
// failed setup ends the program through fatal::raise.
gboolean run_setup(gpointer data) {
  auto* app = static_cast<AppState*>(data);
  if (app->description.setup) {
    auto result = app->description.setup(AppHandle{app});
    if (!result) vovodive::fatal::raise("Failed to setup app: " + result.error());
  }
  return G_SOURCE_REMOVE;
}

// The system asks the program to end (the session ends, a kill, Ctrl+C in a terminal): an exit
// request like any other, so that the run-event callback sees it first. Unless prevented, the
// program ends with the code that the signal's default action would have left, 128 + its number.
template <int Signal>
gboolean on_end_signal(gpointer data) {
  // For example, SIGTERM (15) gives 143 and SIGINT (2) gives 130.
  exit_loop(*static_cast<AppState*>(data), 128 + Signal);
  // The watch stays installed, so a signal that arrives after the callback prevented the exit is
  // handled again.
  return G_SOURCE_CONTINUE;
}

// A signal that the program was started with ignored (nohup ignores the hangup) stays ignored:
// whoever started it asked for that.
void watch_end_signal(int signal, GSourceFunc handler, AppState* app) {
  struct sigaction inherited{};
  // The inherited disposition is only read here; passing nullptr as the new action leaves it
  // unchanged.
  if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
  g_unix_signal_add(signal, handler, app);
}

// Schedules the work on the default main context without waiting for it. The heap copy is freed by
// the destroy callback once the source has run. Other code uses it where blocking on the loop
// could deadlock.
void post_to_loop(std::function<void()> work) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

WindowState* find_window(AppState& app, std::string_view label) {
  // The map is shared with worker threads, so it is read under the mutex. The returned pointer is
  // used without the lock.
  std::lock_guard lock{app.windows_mutex};
  auto found = app.windows.find(label);
  return found == app.windows.end() ? nullptr : found->second.get();
}

void run_on_loop(AppState& app, const std::function<void()>& work) {
  // Already on the loop thread, the work runs inline; posting it and waiting here would never
  // return.
  if (std::this_thread::get_id() == app.loop_thread) {
    work();
    return;
  }
  // The item can stay on this stack frame because done.get blocks until run_loop_work has used it.
  // A failure in the work is rethrown here.
  LoopWork item{work, {}};
  auto done = item.done.get_future();
  g_main_context_invoke(nullptr, run_loop_work, &item);
  done.get();
}

std::expected<AppHandle, BuildError> build(AppDescription description,
                                           AppContext context) {
  // Without a display, build fails and reports DISPLAY, or an empty text if it is unset.
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(BuildError{"Gtk(\"cannot open display: " +
                                      std::string{g_getenv("DISPLAY") ? g_getenv("DISPLAY") : ""} +
                                      "\")"});
  auto app = std::make_unique<AppState>();
  app->context = std::move(context);
  app->description = std::move(description);
  app->loop_thread = std::this_thread::get_id();
  // The custom scheme names are kept so the bridge can tell pages served from them apart when it
  // classifies origins.
  for (const auto& [name, handler] : app->description.schemes) app->scheme_names.push_back(name);
  app->web_context = webkit_web_context_new();

  // A test certificate comes only from test hooks with a non-empty path. If it fails to load,
  // build fails with GLib's error text.
  if (const auto& hooks = app->description.test_hooks; hooks && !hooks->trusted_certificate.empty()) {
    GError* error = nullptr;
    app->trusted_certificate =
        g_tls_certificate_new_from_file(hooks->trusted_certificate.c_str(), &error);
    if (!app->trusted_certificate) {
      BuildError failure{"TestCertificate(\"" + std::string{error->message} + "\")"};
      g_error_free(error);
      return std::unexpected(failure);
    }
  }
  if (app->trusted_certificate) {
    // Accepted at once for every host it names; a wildcard name is accepted on its first error.
    if (GPtrArray* names = g_tls_certificate_get_dns_names(app->trusted_certificate)) {
      for (guint i = 0; i < names->len; ++i) {
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(static_cast<GBytes*>(names->pdata[i]), &size));
        const std::string host{data, size};
        if (host.find('*') == std::string::npos)
          webkit_web_context_allow_tls_certificate_for_host(app->web_context, app->trusted_certificate,
                                                            host.c_str());
      }
      // g_tls_certificate_get_dns_names returns a new reference to the array, which is released
      // here.
      g_ptr_array_unref(names);
    }
  }
  install_schemes(*app);
  install_downloads(*app);
  // the_app owns the state from here on; the returned handle only points at it.
  the_app = std::move(app);
  return AppHandle{the_app.get()};
}

void run(AppHandle app, RunEventHandler on_event) {
  app.state->on_run_event = std::move(on_event);
  // Records the thread that will run gtk_main, so run_on_loop knows when to run work inline.
  app.state->loop_thread = std::this_thread::get_id();
  watch_end_signal(SIGTERM, on_end_signal<SIGTERM>, app.state);
  watch_end_signal(SIGINT, on_end_signal<SIGINT>, app.state);
  watch_end_signal(SIGHUP, on_end_signal<SIGHUP>, app.state);
  g_idle_add(run_setup, app.state);
  gtk_main();
  // If gtk_main ever returns, the process ends with code 0, without an exit request.
  vovodive::exit_now(0);
}

void exit_loop(AppState& app, std::optional<int> code) {
  ExitRequested request{code};
  if (app.on_run_event) app.on_run_event(AppHandle{&app}, request);
  // The callback may mark the request as prevented. The program then keeps running, and the
  // pending signal or request does nothing more.
  if (*request.prevented) return;
  if (app.on_run_event) app.on_run_event(AppHandle{&app}, Exit{});
  vovodive::exit_now(code.value_or(0));
}

void request_exit(AppHandle app, int code) {
  // Capturing by reference is fine here because run_on_loop waits for the work to finish.
  run_on_loop(*app.state, [&] { exit_loop(*app.state, code); });
}

const AppContext& context(AppHandle app) { return app.state->context; }

Result emit_to(AppHandle app, std::optional<std::string> target, std::string_view event,
               const OrderedJson& payload) {
  // The name is checked here, as well as by the listen command, because native callers can emit
  // too.
  if (!bridge::valid_event_name(event))
    return std::unexpected("invalid event name: " + std::string{event});
  AppState* state = app.state;
  if (!state) return std::unexpected(std::string{"no application"});
  // The event name goes in as a JSON string literal. The replace handler turns invalid UTF-8 in
  // the payload into U+FFFD instead of throwing. The __shellDeliver guard skips a document whose
  // relay has not run yet.
  const std::string script =
      "window.__shellDeliver && window.__shellDeliver(" + Json(std::string{event}).dump() + ", " +
      payload.dump(-1, ' ', false, OrderedJson::error_handler_t::replace) + ");";
  // Posted, not awaited: workers emit while the loop may be waiting on them.
  post_to_loop([state, target = std::move(target), script] {
    // The script runs in the bridge world, where __shellDeliver exists. A target given as nullopt
    // reaches every window; otherwise only the window with that exact label gets it.
    std::lock_guard lock{state->windows_mutex};
    for (const auto& [label, window] : state->windows)
      if (!target || *target == label)
        webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1,
                                            std::string{bridge::WORLD}.c_str(), nullptr, nullptr,
                                            nullptr, nullptr);
  });
  return {};
}

Result emit(AppHandle app, std::string_view event, const OrderedJson& payload) {
  return emit_to(app, std::nullopt, event, payload);
}

}  // namespace shell

#pragma once
// The web-view shell: one application, its windows and web views, the page-to-native bridge,
// custom URI schemes, downloads and events. One backend here: gtk/ (WebKitGTK).
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/context.h"
#include "util/url.h"

namespace shell {

// What the page sends is read with its object keys in ascending byte order; what the program
// answers and emits keeps the order in which its keys were written.
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
struct AppState;

// A copyable handle on the application; every copy names the same application.
struct AppHandle {
  AppState* state = nullptr;
};

// A copyable handle on a window, valid while the application lives.
struct Window {
  AppHandle app;
  std::string label;
};

// The web view that made a call or started a download.
struct WebView {
  Window window;
  std::string label;  // the web view's own label; equal to the window's here
};

// ---- custom URI schemes --------------------------------------------------------------------
struct SchemeRequest {
  std::string uri;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;

// ---- page commands ---------------------------------------------------------------------------
using Bytes = std::vector<std::uint8_t>;
using Payload = std::variant<Json, Bytes>;

// One call from a page, answered exactly once through resolve or reject.
class InvokeCall {
 public:
  using Responder = std::function<void(bool ok, const OrderedJson& value)>;
  InvokeCall(std::string command, Payload payload, WebView webview, Responder responder);
  // A moved-from call no longer answers; only the one it moved to does.
  InvokeCall(InvokeCall&& other) noexcept;
  InvokeCall& operator=(InvokeCall&&) = delete;
  ~InvokeCall();

  const std::string& command() const { return command_; }
  const Payload& payload() const { return payload_; }
  const WebView& webview() const { return webview_; }

  // The shell's key lookup: the value under key, or the shell's text for a bytes payload or a
  // missing key ("command {} expected a value for key {} but the IPC call used a bytes payload",
  // "command {} missing required key {}").
  std::expected<Json, std::string> argument(std::string_view key) const;

  void resolve(const OrderedJson& value);
  void reject(const OrderedJson& error);
  bool answered() const { return !responder_; }

 private:
  std::string command_;
  Payload payload_;
  WebView webview_;
  Responder responder_;
};

// Returns false, without answering, for a name it does not handle.
using CommandHandler = std::function<bool(InvokeCall&)>;

// ---- downloads -------------------------------------------------------------------------------
struct DownloadRequested {
  std::string url;
  std::filesystem::path destination;  // proposed by the web view; the handler may replace it
};
struct DownloadFinished {
  std::string url;
  std::optional<std::filesystem::path> path;
  bool success = false;
};
using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;
// Returns whether the download goes ahead.
using DownloadHandler = std::function<bool(const WebView&, DownloadEvent&)>;

// ---- window and run events -------------------------------------------------------------------
struct CloseRequested {
  std::shared_ptr<bool> prevented = std::make_shared<bool>(false);
  void prevent_close() const { *prevented = true; }
};
struct Resized {
  std::uint32_t width = 0, height = 0;  // physical pixels
};
struct Moved {
  std::int32_t x = 0, y = 0;
};
struct Focused {
  bool focused = false;
};
struct Destroyed {};
using WindowEvent = std::variant<CloseRequested, Resized, Moved, Focused, Destroyed>;
using WindowEventHandler = std::function<void(const Window&, const WindowEvent&)>;

struct ExitRequested {
  std::optional<int> code;
  std::shared_ptr<bool> prevented = std::make_shared<bool>(false);
  void prevent_exit() const { *prevented = true; }
};
struct Exit {};
using RunEvent = std::variant<ExitRequested, Exit>;
using RunEventHandler = std::function<void(AppHandle, const RunEvent&)>;

// ---- application -----------------------------------------------------------------------------
using SetupStep = std::function<std::expected<void, std::string>(AppHandle)>;

struct UrlOpenerPlugin {
  bool link_click_script = true;
};

// Test builds only: a certificate the web views accept for any host, scripts added after every
// window's own initialization scripts, and a record of the order in which those ran
// (window.__shellInitTrace).
struct TestHooks {
  std::filesystem::path trusted_certificate;
  std::vector<std::string> scripts;
  bool trace_initialization_scripts = false;
};

struct AppDescription {
  std::optional<UrlOpenerPlugin> url_opener;
  std::vector<std::pair<std::string, SchemeHandler>> schemes;
  SetupStep setup;
  CommandHandler command_handler;
  std::optional<TestHooks> test_hooks;
};

// A build failure with a debug form.
struct BuildError {
  std::string debug;
};

std::expected<AppHandle, BuildError> build(AppDescription description,
                                           AppContext context);
// Runs the event loop on the calling thread until the program exits; never returns.
[[noreturn]] void run(AppHandle app, RunEventHandler on_event);
// Asks the event loop to exit with the code (an exit request event comes first).
void request_exit(AppHandle app, int code);

const AppContext& context(AppHandle app);

// ---- windows ---------------------------------------------------------------------------------
struct WindowBuilder {
  std::string label;
  vovodive::url::Url url;
  std::string title;
  double inner_width = 800, inner_height = 600;  // logical pixels
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool focused = true;
  std::optional<std::string> user_agent;
  DownloadHandler download_handler;
  std::vector<std::string> initialization_scripts;  // top-level document only, in order
};

std::expected<Window, std::string> create_window(AppHandle app, WindowBuilder builder);
std::optional<Window> get_window(AppHandle app, std::string_view label);
void on_window_event(const Window& window, WindowEventHandler handler);

// Window requests: callable from any thread, carried out on the event loop.
using Result = std::expected<void, std::string>;
Result set_focus(const Window& window);
Result set_fullscreen(const Window& window, bool fullscreen);
Result set_always_on_top(const Window& window, bool on_top);
Result set_decorations(const Window& window, bool decorations);
Result set_resizable(const Window& window, bool resizable);
Result set_skip_taskbar(const Window& window, bool skip);
Result set_size(const Window& window, double logical_width, double logical_height);
Result center(const Window& window);
std::expected<bool, std::string> is_fullscreen(const Window& window);
Result navigate(const Window& window, const vovodive::url::Url& url);
// Evaluates a script in the window's page, fire and forget.
Result eval(const Window& window, std::string script);

// The window's native handle: a Win32 window on Windows, an X11 window on Linux.
struct Win32Handle {
  void* hwnd = nullptr;
};
struct X11Handle {
  unsigned long window = 0;
};
using NativeHandle = std::variant<Win32Handle, X11Handle>;
std::expected<NativeHandle, std::string> native_handle(const Window& window);

// ---- keyboard --------------------------------------------------------------------------------
// A key-down as a low-level keyboard hook of Windows would see it: the virtual-key code of the
// key, whatever Shift and the keyboard layout make of it (Tab, Escape, Print Screen, the Windows
// keys and F1 to F24 have theirs; any other key counts 0), and whether Alt is held.
struct KeyDown {
  std::uint32_t virtual_key = 0;
  bool alt = false;
};
// True drops the key-down before any window of the application sees it. Called on the event
// loop for every key-down: it must answer at once.
using KeyFilter = bool (*)(const KeyDown& key) noexcept;

// Puts the filter in front of every window of the application, from any thread, without
// waiting for the event loop; null lets every key pass again. Fails where the backend cannot
// hold the display's keyboard (hold_keyboard): a filter alone would then guard only our windows.
Result set_key_filter(AppHandle app, KeyFilter filter);

// Holds the keyboard of the whole display for the window. While held, every key reaches this
// window whichever window has the focus, none reaches another program or the window manager,
// and Alt+F4 is the window's close request as the window manager would have made it. The window
// is kept in sight while it holds: when another program iconifies, unmaps or withdraws it, it is
// shown again as the program last asked for it (full screen, on top, out of the taskbar) and
// focused, and asked again at a steady pace for as long as it stays hidden. A hold that the
// window loses (hidden, or taken meanwhile by another program) is taken again as soon as it can
// be. The answer tells whether the keyboard is held: while another program holds it, the
// request tries again until `deadline`, keeping the event loop until then, and goes on trying
// after it at a steady pace.
std::expected<bool, std::string> hold_keyboard(const Window& window,
                                               std::chrono::steady_clock::time_point deadline = {});
// Lets the keyboard go and stops keeping the window in sight; nothing when it does not hold.
Result release_keyboard(const Window& window);

// Emits a named event with a JSON payload to every web view of the application.
Result emit(AppHandle app, std::string_view event, const OrderedJson& payload);
// The same, to the web views of the window labelled target only (every window when none).
Result emit_to(AppHandle app, std::optional<std::string> target, std::string_view event,
               const OrderedJson& payload);

// The number of monitors of the application's display, asked on the event loop; empty when
// there is no application or no display.
std::optional<int> monitor_count(AppHandle app);

}  // namespace shell

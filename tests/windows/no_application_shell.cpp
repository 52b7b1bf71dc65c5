// The web-view shell as the unit tests meet it on Windows. The shell's Windows backend is not
// built here (src/shell/shell.h is its seam), and the unit tests never start an application:
// these answer as every backend answers for no application and no window.
#include "shell/bridge_protocol.h"
#include "shell/shell.h"

#include <cstdlib>

namespace shell {
namespace {

const std::string NO_APPLICATION = "no application";
const std::string WINDOW_GONE = "window not found";

}  // namespace

std::expected<AppHandle, BuildError> build(AppDescription, AppContext) {
  return std::unexpected(BuildError{"no web-view backend in the unit tests"});
}

void run(AppHandle, RunEventHandler) { std::abort(); }

std::expected<Window, std::string> create_window(AppHandle, WindowBuilder) {
  return std::unexpected(NO_APPLICATION);
}

std::optional<Window> get_window(AppHandle, std::string_view) { return std::nullopt; }

Result set_focus(const Window&) { return std::unexpected(WINDOW_GONE); }
Result set_fullscreen(const Window&, bool) { return std::unexpected(WINDOW_GONE); }
Result set_always_on_top(const Window&, bool) { return std::unexpected(WINDOW_GONE); }
Result set_decorations(const Window&, bool) { return std::unexpected(WINDOW_GONE); }
Result set_resizable(const Window&, bool) { return std::unexpected(WINDOW_GONE); }
Result set_skip_taskbar(const Window&, bool) { return std::unexpected(WINDOW_GONE); }
Result set_size(const Window&, double, double) { return std::unexpected(WINDOW_GONE); }
Result center(const Window&) { return std::unexpected(WINDOW_GONE); }
std::expected<bool, std::string> is_fullscreen(const Window&) { return std::unexpected(WINDOW_GONE); }
Result navigate(const Window&, const vovodive::url::Url&) { return std::unexpected(WINDOW_GONE); }
Result eval(const Window&, std::string) { return std::unexpected(WINDOW_GONE); }
std::expected<NativeHandle, std::string> native_handle(const Window&) { return std::unexpected(WINDOW_GONE); }

Result emit(AppHandle, std::string_view event, const OrderedJson&) {
  if (!bridge::valid_event_name(event)) return std::unexpected("invalid event name: " + std::string{event});
  return std::unexpected(NO_APPLICATION);
}

}  // namespace shell

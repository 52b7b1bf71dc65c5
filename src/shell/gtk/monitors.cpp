#include <gdk/gdk.h>

#include "shell/gtk/state.h"
#include "shell/shell.h"

namespace shell {

std::optional<int> monitor_count(AppHandle app) {
  if (!app.state) return std::nullopt;
  std::optional<int> count;
  // GDK's display may only be touched on the event loop, which also keeps it current as
  // monitors come and go.
  run_on_loop(*app.state, [&count] {
    if (GdkDisplay* display = gdk_display_get_default())
      count = gdk_display_get_n_monitors(display);
  });
  return count;
}

}  // namespace shell

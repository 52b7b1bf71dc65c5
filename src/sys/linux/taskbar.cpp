#include "sys/taskbar.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace vovodive::sys {
namespace {

struct Disconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply) {
  return ReplyPtr<Reply>{reply, &std::free};
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  const auto cookie = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
  const auto reply = owned(xcb_intern_atom_reply(connection, cookie, nullptr));
  if (!reply) return XCB_ATOM_NONE;
  return reply->atom;
}

// Every window below the roots, breadth first; each level's requests go out together.
std::vector<xcb_window_t> all_windows(xcb_connection_t* connection) {
  std::vector<xcb_window_t> found;
  std::vector<xcb_window_t> level;
  for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem; xcb_screen_next(&screens))
    level.push_back(screens.data->root);
  while (!level.empty()) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (xcb_window_t window : level) cookies.push_back(xcb_query_tree(connection, window));
    std::vector<xcb_window_t> next;
    for (auto cookie : cookies) {
      const auto reply = owned(xcb_query_tree_reply(connection, cookie, nullptr));
      if (!reply) continue;  // the window went away meanwhile
      const xcb_window_t* children = xcb_query_tree_children(reply.get());
      next.insert(next.end(), children, children + xcb_query_tree_children_length(reply.get()));
    }
    found.insert(found.end(), next.begin(), next.end());
    level = std::move(next);
  }
  return found;
}

std::vector<xcb_window_t> dock_windows(xcb_connection_t* connection) {
  const xcb_atom_t type = atom(connection, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t dock = atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
  if (type == XCB_ATOM_NONE || dock == XCB_ATOM_NONE) return {};
  const auto windows = all_windows(connection);
  std::vector<xcb_get_property_cookie_t> cookies;
  for (xcb_window_t window : windows)
    cookies.push_back(xcb_get_property(connection, 0, window, type, XCB_ATOM_ATOM, 0, 32));
  std::vector<xcb_window_t> docks;
  for (std::size_t index = 0; index < windows.size(); ++index) {
    const auto reply = owned(xcb_get_property_reply(connection, cookies[index], nullptr));
    if (!reply || reply->format != 32) continue;
    const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
      if (types[i] == dock) {
        docks.push_back(windows[index]);
        break;
      }
  }
  return docks;
}

}  // namespace

// A connection of its own: callable from any thread, before the shell has a display and after
// it failed. Without a display there is no panel to show or hide.
void show_taskbar_windows(bool shown) {
  Connection connection{xcb_connect(nullptr, nullptr)};
  if (!connection || xcb_connection_has_error(connection.get())) return;
  for (xcb_window_t dock : dock_windows(connection.get())) {
    if (shown) {
      xcb_map_window(connection.get(), dock);
    } else {
      xcb_unmap_window(connection.get(), dock);
    }
  }
  // Waits until the server has taken the requests, so that they land before we go on.
  const auto sync = owned(xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr));
}

}  // namespace vovodive::sys

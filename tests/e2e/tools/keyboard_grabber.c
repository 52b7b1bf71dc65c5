/* Another program that takes the whole keyboard, as any X client of the desktop may: an active
 * grab on the root window. Prints the server's answer ("GrabSuccess", "AlreadyGrabbed", ...) and a
 * newline. "try" ends at once, which lets a grab that succeeded go; "hold" keeps a grab that
 * succeeded until it is killed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>

static const char *status_name(uint8_t status) {
  switch (status) {
    case XCB_GRAB_STATUS_SUCCESS: return "GrabSuccess";
    case XCB_GRAB_STATUS_ALREADY_GRABBED: return "AlreadyGrabbed";
    case XCB_GRAB_STATUS_INVALID_TIME: return "GrabInvalidTime";
    case XCB_GRAB_STATUS_NOT_VIEWABLE: return "GrabNotViewable";
    case XCB_GRAB_STATUS_FROZEN: return "GrabFrozen";
    default: return "unknown";
  }
}

int main(int argc, char **argv) {
  const int hold = argc == 2 && strcmp(argv[1], "hold") == 0;
  if (argc != 2 || (!hold && strcmp(argv[1], "try") != 0)) {
    fprintf(stderr, "usage: keyboard_grabber try|hold\n");
    return 2;
  }
  xcb_connection_t *connection = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(connection)) {
    fprintf(stderr, "keyboard_grabber: cannot connect to the display\n");
    return 1;
  }
  xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
      connection,
      xcb_grab_keyboard(connection, 1, screen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
      NULL);
  if (!reply) {
    fprintf(stderr, "keyboard_grabber: no answer to the grab\n");
    return 1;
  }
  const uint8_t status = reply->status;
  free(reply);
  printf("%s\n", status_name(status));
  fflush(stdout);
  if (hold && status == XCB_GRAB_STATUS_SUCCESS)
    for (;;) pause();
  xcb_disconnect(connection);
  return 0;
}

/* A desktop panel for the tests: a small window of type _NET_WM_WINDOW_TYPE_DOCK, mapped at
 * start, that lives until it is killed. Prints its window id (decimal) and a newline once mapped. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

/* Creates a full-width window, 24 pixels high and typed as a dock, maps it, and then blocks
   reading X events. The first MapNotify makes it print the window id and flush stdout, so a test
   can read the id as soon as the window is mapped. atom interns a name and returns XCB_ATOM_NONE
   when the server gives no reply. */
static xcb_atom_t atom(xcb_connection_t *connection, const char *name) {
  xcb_intern_atom_reply_t *reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
  free(reply);
  return value;
}

int main(void) {
  xcb_connection_t *connection = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(connection)) {
    fprintf(stderr, "dock_window: cannot connect to the display\n");
    return 1;
  }
  xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  xcb_window_t window = xcb_generate_id(connection);
  /* The values follow the order of the mask bits, back pixel before event mask. StructureNotify is
     what delivers the MapNotify awaited below. */
  uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels, 24, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                    values);
  xcb_atom_t dock = atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_WINDOW_TYPE"),
                      XCB_ATOM_ATOM, 32, 1, &dock);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      strlen("test-dock"), "test-dock");
  xcb_map_window(connection, window);
  xcb_flush(connection);
  int announced = 0;
  xcb_generic_event_t *event;
  /* The loop ends only when the connection fails, so the window normally stays until the process
     is killed. */
  while ((event = xcb_wait_for_event(connection))) {
    /* Masking with 0x7f clears the sent-event bit, so a MapNotify sent by another client also
       counts. announced makes the id print once, even if the window is mapped again. */
    if (!announced && (event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
      printf("%u\n", window);
      fflush(stdout);
      announced = 1;
    }
    free(event);
  }
  return 0;
}

/*
 * Sets up and drives a PulseAudio connection whose main loop turns only when the calling thread
 * asks. connect creates the loop, then a context on that loop's API, then starts the connection
 * and turns the loop through run_until until the context is ready. run_once is one prepare, poll
 * and dispatch turn, bounded by the time left before the deadline. still_connected drains pending
 * events without blocking and then reads the state.
 */
#include "sys/linux/pulse_connection.h"

#include <pulse/error.h>

namespace vovodive::sys::pulse {

void FreeLoop::operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }

void EndContext::operator()(pa_context* context) const {
  pa_context_disconnect(context);
  pa_context_unref(context);
}

std::string server_error(const Connection& connection, const char* step) {
  return std::string{"PulseAudio "} + step + ": " + pa_strerror(pa_context_errno(connection.context.get()));
}

std::expected<void, std::string> run_once(Connection& connection, Clock::time_point deadline, const char* step) {
  // Checked before waiting: a failed or terminated context would otherwise keep the loop polling
  // until the deadline for answers that cannot come.
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(connection.context.get())))
    return std::unexpected(server_error(connection, step));
  // The unit pa_mainloop_prepare takes as its timeout; 2.5 ms left gives 2500.
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  // A passed deadline fails before any poll.
  if (left.count() <= 0) return std::unexpected(std::string{"PulseAudio "} + step + ": no answer in time");
  pa_mainloop* loop = connection.loop.get();
  if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
      pa_mainloop_dispatch(loop) < 0)
    return std::unexpected(std::string{"PulseAudio "} + step + ": the event loop failed");
  return {};
}

std::expected<Connection, std::string> connect(Clock::time_point deadline) {
  Connection connection;
  // The context is made on this loop's API, so the loop must exist first; on an early return the
  // deleters release whatever was built.
  connection.loop.reset(pa_mainloop_new());
  if (!connection.loop) return std::unexpected(std::string{"PulseAudio: no event loop"});
  connection.context.reset(pa_context_new(pa_mainloop_get_api(connection.loop.get()), "vovodive"));
  if (!connection.context) return std::unexpected(std::string{"PulseAudio: no context"});
  // The user's server is the one whose output counts.
  if (pa_context_connect(connection.context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return std::unexpected(server_error(connection, "connect"));
  // pa_context_connect only starts the connection; the loop must turn until the state reaches
  // ready, or until run_once reports a failed context or the deadline.
  auto ready = run_until(connection, deadline, "connect",
                         [&] { return pa_context_get_state(connection.context.get()) == PA_CONTEXT_READY; });
  if (!ready) return std::unexpected(ready.error());
  return connection;
}

bool still_connected(Connection& connection) {
  // A server that ended left a hang-up on the socket: dispatching it fails the context.
  while (pa_mainloop_iterate(connection.loop.get(), 0, nullptr) > 0) {
  }
  // A zero timeout keeps each iteration from blocking, and the loop above ends once one dispatches
  // nothing. Any state but ready, failed or terminated included, counts as lost.
  return pa_context_get_state(connection.context.get()) == PA_CONTEXT_READY;
}

}  // namespace vovodive::sys::pulse

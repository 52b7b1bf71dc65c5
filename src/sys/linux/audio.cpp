#include "sys/audio.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <chrono>
#include <memory>

namespace vovodive::sys {
namespace {

using Clock = std::chrono::steady_clock;

// A sound server that accepts the connection and then never answers must not hold the caller:
// the connection and its one request get this long together.
constexpr auto OPERATION_TIME = std::chrono::seconds(2);

// The server resolves this name to whatever sink is the default at the moment of the request.
constexpr const char* DEFAULT_SINK = "@DEFAULT_SINK@";

struct FreeLoop {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct EndContext {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
// An operation still pending when we give up is cancelled, so that its callback, which points
// into our stack, can never run.
struct EndOperation {
  void operator()(pa_operation* operation) const {
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
    pa_operation_unref(operation);
  }
};
using Operation = std::unique_ptr<pa_operation, EndOperation>;

// One connection with the deadline of everything done on it. The context goes before its loop.
struct Connection {
  std::unique_ptr<pa_mainloop, FreeLoop> loop;
  std::unique_ptr<pa_context, EndContext> context;
  Clock::time_point deadline;
};

std::string server_error(const Connection& connection, const char* step) {
  return std::string{"PulseAudio "} + step + ": " + pa_strerror(pa_context_errno(connection.context.get()));
}

// Runs the loop until done() holds, the context fails or the deadline passes.
template <typename Done>
std::expected<void, std::string> run_until(Connection& connection, const char* step, Done done) {
  while (!done()) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(connection.context.get())))
      return std::unexpected(server_error(connection, step));
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(connection.deadline - Clock::now());
    if (left.count() <= 0) return std::unexpected(std::string{"PulseAudio "} + step + ": no answer in time");
    pa_mainloop* loop = connection.loop.get();
    if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
        pa_mainloop_dispatch(loop) < 0)
      return std::unexpected(std::string{"PulseAudio "} + step + ": the event loop failed");
  }
  return {};
}

std::expected<Connection, std::string> connect() {
  Connection connection;
  connection.deadline = Clock::now() + OPERATION_TIME;
  connection.loop.reset(pa_mainloop_new());
  if (!connection.loop) return std::unexpected(std::string{"PulseAudio: no event loop"});
  connection.context.reset(pa_context_new(pa_mainloop_get_api(connection.loop.get()), "vovodive"));
  if (!connection.context) return std::unexpected(std::string{"PulseAudio: no context"});
  // Never start a server of our own: the user's server is the one whose output counts.
  if (pa_context_connect(connection.context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return std::unexpected(server_error(connection, "connect"));
  auto ready = run_until(connection, "connect",
                         [&] { return pa_context_get_state(connection.context.get()) == PA_CONTEXT_READY; });
  if (!ready) return std::unexpected(ready.error());
  return connection;
}

}  // namespace

AudioApartment::AudioApartment() = default;
AudioApartment::~AudioApartment() = default;

std::expected<bool, std::string> output_muted() {
  auto connection = connect();
  if (!connection) return std::unexpected(connection.error());
  struct Reading {
    bool finished = false;
    bool found = false;
    bool muted = false;
  } reading;
  const auto on_sink = [](pa_context*, const pa_sink_info* info, int end, void* data) {
    auto& reading = *static_cast<Reading*>(data);
    if (end != 0) {
      reading.finished = true;
      return;
    }
    reading.found = true;
    reading.muted = info->mute != 0;
  };
  const Operation operation{pa_context_get_sink_info_by_name(connection->context.get(), DEFAULT_SINK, on_sink, &reading)};
  if (!operation) return std::unexpected(server_error(*connection, "default sink"));
  if (auto done = run_until(*connection, "default sink", [&] { return reading.finished; }); !done)
    return std::unexpected(done.error());
  if (!reading.found) return std::unexpected(server_error(*connection, "default sink"));
  return reading.muted;
}

std::expected<void, std::string> set_output_muted(bool muted) {
  auto connection = connect();
  if (!connection) return std::unexpected(connection.error());
  struct Outcome {
    bool finished = false;
    bool succeeded = false;
  } outcome;
  const auto on_done = [](pa_context*, int success, void* data) {
    auto& outcome = *static_cast<Outcome*>(data);
    outcome.finished = true;
    outcome.succeeded = success != 0;
  };
  const Operation operation{
      pa_context_set_sink_mute_by_name(connection->context.get(), DEFAULT_SINK, muted ? 1 : 0, on_done, &outcome)};
  if (!operation) return std::unexpected(server_error(*connection, "set mute"));
  if (auto done = run_until(*connection, "set mute", [&] { return outcome.finished; }); !done)
    return std::unexpected(done.error());
  if (!outcome.succeeded) return std::unexpected(server_error(*connection, "set mute"));
  return {};
}

}  // namespace vovodive::sys

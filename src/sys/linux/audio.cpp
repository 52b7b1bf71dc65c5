#include "sys/audio.h"

#include <pulse/introspect.h>
#include <pulse/operation.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "sys/linux/pulse_connection.h"

namespace vovodive::sys {
namespace {

using pulse::Clock;
using pulse::Connection;

// A sound server that accepts the connection and then never answers must not hold the caller:
// a call gets this long for its request, and for the connection too when it has to make one.
constexpr auto OPERATION_TIME = std::chrono::seconds(2);

// The server resolves this name to whatever sink is the default at the moment of the request.
constexpr const char* DEFAULT_SINK = "@DEFAULT_SINK@";

// An operation still pending when we give up is cancelled, so that its callback, which points
// into our stack, can never run.
struct EndOperation {
  void operator()(pa_operation* operation) const {
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
    pa_operation_unref(operation);
  }
};
using Operation = std::unique_ptr<pa_operation, EndOperation>;

// Making a connection costs far more than a request on it (the client configuration is read, a
// memory pool made, the server greeted), so the calls of a thread with an apartment open share
// one. libpulse objects serve one thread at a time, hence one per thread and no lock: a
// release on another thread never waits behind the mute thread's calls to a hung server.
thread_local int open_apartments = 0;
thread_local std::optional<Connection> kept_connection;

// Runs `request` on the kept connection while the server still holds it, on a new one
// otherwise. A failed call drops its connection: after a time-out the server may still answer
// the abandoned request, and a new connection is the one state known to be clean.
template <typename Request>
auto on_connection(Request request) {
  const Clock::time_point deadline = Clock::now() + OPERATION_TIME;
  using Result = decltype(request(std::declval<Connection&>(), deadline));
  // Out of the slot while in use, so that a call made from inside this one (a fatal-error hook
  // on this thread) gets a connection of its own.
  std::optional<Connection> connection = std::exchange(kept_connection, std::nullopt);
  if (connection && !pulse::still_connected(*connection)) connection.reset();
  if (!connection) {
    auto made = pulse::connect(deadline);
    if (!made) return Result{std::unexpected(made.error())};
    connection.emplace(std::move(*made));
  }
  Result result = request(*connection, deadline);
  if (result && open_apartments > 0) kept_connection = std::move(connection);
  return result;
}

}  // namespace

AudioApartment::AudioApartment() { ++open_apartments; }

AudioApartment::~AudioApartment() {
  if (--open_apartments == 0) kept_connection.reset();
}

std::expected<bool, std::string> output_muted() {
  return on_connection([](Connection& connection, Clock::time_point deadline) -> std::expected<bool, std::string> {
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
    const Operation operation{pa_context_get_sink_info_by_name(connection.context.get(), DEFAULT_SINK, on_sink, &reading)};
    if (!operation) return std::unexpected(pulse::server_error(connection, "default sink"));
    if (auto done = pulse::run_until(connection, deadline, "default sink", [&] { return reading.finished; }); !done)
      return std::unexpected(done.error());
    if (!reading.found) return std::unexpected(pulse::server_error(connection, "default sink"));
    return reading.muted;
  });
}

std::expected<void, std::string> set_output_muted(bool muted) {
  return on_connection([muted](Connection& connection, Clock::time_point deadline) -> std::expected<void, std::string> {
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
        pa_context_set_sink_mute_by_name(connection.context.get(), DEFAULT_SINK, muted ? 1 : 0, on_done, &outcome)};
    if (!operation) return std::unexpected(pulse::server_error(connection, "set mute"));
    if (auto done = pulse::run_until(connection, deadline, "set mute", [&] { return outcome.finished; }); !done)
      return std::unexpected(done.error());
    if (!outcome.succeeded) return std::unexpected(pulse::server_error(connection, "set mute"));
    return {};
  });
}

}  // namespace vovodive::sys

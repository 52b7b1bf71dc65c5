#pragma once
// A connection to the PulseAudio server on an event loop of its own, which the calling thread
// drives. Every wait ends at a deadline: a server that accepts and then never answers holds its
// caller no longer than the caller chose.
#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <chrono>
#include <expected>
#include <memory>
#include <string>

namespace vovodive::sys::pulse {

using Clock = std::chrono::steady_clock;

struct FreeLoop {
  void operator()(pa_mainloop* loop) const;
};
struct EndContext {
  void operator()(pa_context* context) const;
};

// The context is declared after its loop so that it goes first.
struct Connection {
  std::unique_ptr<pa_mainloop, FreeLoop> loop;
  std::unique_ptr<pa_context, EndContext> context;
};

// A ready connection to the user's server; never starts a server of our own.
std::expected<Connection, std::string> connect(Clock::time_point deadline);

// Takes in, without waiting, whatever the server sent or did since the connection was last
// used; false when the connection is lost (the server ended or closed it).
bool still_connected(Connection& connection);

// "PulseAudio {step}: {the context's last error}".
std::string server_error(const Connection& connection, const char* step);

// One turn of the event loop, waiting at most until the deadline; an error when the connection
// has failed or the deadline has passed.
std::expected<void, std::string> run_once(Connection& connection, Clock::time_point deadline, const char* step);

template <typename Done>
std::expected<void, std::string> run_until(Connection& connection, Clock::time_point deadline, const char* step,
                                           Done done) {
  while (!done())
    if (auto turned = run_once(connection, deadline, step); !turned) return turned;
  return {};
}

}  // namespace vovodive::sys::pulse

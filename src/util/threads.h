#pragma once
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace vovodive::threads {

// Our own record of the calling thread's name; the system name may be shortened.
const std::string& current_name();
// Names the calling thread in our record and for the system.
void name_current(std::string_view name);
// Names it in our record only: the main thread keeps the process's name for the system.
void record_current_name(std::string_view name);

// A stack size of 0 means the system's default.

// Runs body on a new named thread with the given stack size and waits for it. The result is
// empty when the thread ended normally; otherwise it tells why: the thread could not start
// (start_error set) or the body ended in a fatal error (panicked set).
struct JoinFailure {
  std::string start_error;  // the system error in debug form
  bool panicked = false;
};
std::expected<void, JoinFailure> run_joined(std::string_view name, std::size_t stack_size,
                                            const std::function<void()>& body);

// Starts a named detached thread; the error is the system's text when it cannot start.
std::expected<void, std::string> spawn_detached(std::string_view name, std::size_t stack_size,
                                                std::function<void()> body);

}  // namespace vovodive::threads

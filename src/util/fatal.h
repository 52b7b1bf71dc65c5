#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vovodive::fatal {

struct Report {
  std::string message;
  std::string thread_name;
};

// The process-wide fatal-error hook. Start-up takes the installed one out and installs its own,
// which calls the taken one after its own steps.
using Hook = std::function<void(const Report&)>;

Hook take_hook();
void set_hook(Hook hook);

// The default hook: the report on standard error.
void default_report(const Report& report);

// Thrown after the hook has run; caught at thread and task boundaries.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Runs the hook with the message, then ends the calling thread's work: on the thread "main" the
// process exits with code 101, elsewhere an Error unwinds to the thread's or task's boundary.
[[noreturn]] void raise(std::string_view message);

// For boundaries that catch a foreign exception: the hook runs for it, then as raise().
[[noreturn]] void raise_from_current_exception();

// Installs std::terminate's handler so that exceptions nobody caught also pass through the hook.
void install_terminate_handler();

constexpr int exit_code = 101;

}  // namespace vovodive::fatal

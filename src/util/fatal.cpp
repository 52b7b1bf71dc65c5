/*
 * Sends every fatal error through one replaceable hook. raise builds a Report with the caller's
 * recorded thread name and runs the hook if one is set. Then, on the thread named "main", it exits
 * with exit_code; on any other thread it throws Error. The terminate handler runs the same hook
 * and then exits. A mutex guards the hook; callers copy it out under the lock and run it unlocked,
 * so a hook may call set_hook or take_hook itself.
 */
#include "util/fatal.h"

#include <exception>
#include <mutex>
#include <utility>

#include "util/log.h"
#include "util/process_exit.h"
#include "util/threads.h"

namespace vovodive::fatal {
namespace {

std::mutex hook_mutex;
Hook installed_hook = default_report;

Hook current_hook() {
  std::lock_guard lock{hook_mutex};
  return installed_hook;
}

[[noreturn]] void finish(const std::string& message) {
  if (threads::current_name() == "main") {
    exit_now(exit_code);
  }
  throw Error{message};
}

std::string current_exception_message() {
  try {
    // Rethrows the exception being handled, so this may only be called while one is active; with
    // none, throw; calls std::terminate.
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

Hook take_hook() {
  std::lock_guard lock{hook_mutex};
  // Returns the previous hook and leaves default_report in its place, so a report is never
  // silently dropped.
  return std::exchange(installed_hook, default_report);
}

void set_hook(Hook hook) {
  std::lock_guard lock{hook_mutex};
  installed_hook = std::move(hook);
}

void default_report(const Report& report) {
  eprint_line("thread '" + report.thread_name + "' panicked: " + report.message);
}

void raise(std::string_view message) {
  Report report{std::string{message}, threads::current_name()};
  if (Hook hook = current_hook()) hook(report);
  finish(report.message);
}

void raise_from_current_exception() { raise(current_exception_message()); }

void install_terminate_handler() {
  std::set_terminate([] {
    std::string message =
        std::current_exception() ? current_exception_message() : "terminate called";
    if (Hook hook = current_hook()) hook(Report{message, threads::current_name()});
    exit_now(exit_code);
  });
}

}  // namespace vovodive::fatal

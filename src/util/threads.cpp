/*
 * Starts named POSIX threads and runs their bodies through run_body. run_body turns a fatal::Error
 * or any other exception into a panicked flag instead of an end to the process. run_joined keeps
 * its Start on its own stack because it waits for the thread. spawn_detached puts the Start on the
 * heap and hands it to the thread, which frees it when the body ends. Each thread's name is kept
 * in a thread_local string, which fatal's reports read.
 */
#include "util/threads.h"

#include <pthread.h>

#include <cstring>
#include <memory>

#include "util/fatal.h"

namespace vovodive::threads {
namespace {

// A thread that was never named reports this text.
thread_local std::string thread_name = "<unnamed>";

struct Start {
  std::string name;
  std::function<void()> body;
  bool panicked = false;
};

// Runs a thread's body; a fatal error or a foreign exception ends the body, never the process.
void run_body(Start& start) {
  name_current(start.name);
  try {
    try {
      start.body();
    } catch (const fatal::Error&) {
      // A fatal::Error has already run the hook, so it passes straight to the outer catch. Any
      // other exception goes through raise_from_current_exception, which runs the hook and, on a
      // thread not named "main", throws the Error caught below.
      throw;
    } catch (...) {
      fatal::raise_from_current_exception();
    }
  } catch (const fatal::Error&) {
    start.panicked = true;
  }
}

std::string errno_debug(int code) {
  // For example, code 11 gives "Os { code: 11, message: "…" }", with the system's strerror text as
  // the message.
  return "Os { code: " + std::to_string(code) + ", message: \"" + std::strerror(code) + "\" }";
}

int start_thread(pthread_t& thread, std::size_t stack_size, void* (*entry)(void*), void* arg) {
  pthread_attr_t attributes;
  if (int rc = pthread_attr_init(&attributes)) return rc;
  // A stack size of 0 leaves the attribute's default in place.
  int rc = stack_size ? pthread_attr_setstacksize(&attributes, stack_size) : 0;
  if (rc == 0) rc = pthread_create(&thread, &attributes, entry, arg);
  // Destroyed on every path once init has succeeded, whether create succeeded or failed.
  pthread_attr_destroy(&attributes);
  return rc;
}

}  // namespace

const std::string& current_name() { return thread_name; }

void record_current_name(std::string_view name) { thread_name = std::string{name}; }

void name_current(std::string_view name) {
  record_current_name(name);
  // The system keeps at most 15 bytes of a thread name.
  std::string system_name = thread_name.substr(0, 15);
  pthread_setname_np(pthread_self(), system_name.c_str());
}

std::expected<void, JoinFailure> run_joined(std::string_view name, std::size_t stack_size,
                                            const std::function<void()>& body) {
  Start start{std::string{name}, body};
  pthread_t thread;
  auto entry = [](void* arg) -> void* {
    run_body(*static_cast<Start*>(arg));
    return nullptr;
  };
  if (int rc = start_thread(thread, stack_size, entry, &start))
    return std::unexpected(JoinFailure{errno_debug(rc), false});
  // Start lives on this stack, so the join must come before panicked is read and before this frame
  // returns.
  pthread_join(thread, nullptr);
  if (start.panicked) return std::unexpected(JoinFailure{"", true});
  return {};
}

std::expected<void, std::string> spawn_detached(std::string_view name, std::size_t stack_size,
                                                std::function<void()> body) {
  auto start = std::make_unique<Start>(Start{std::string{name}, std::move(body)});
  pthread_t thread;
  auto entry = [](void* arg) -> void* {
    std::unique_ptr<Start> owned{static_cast<Start*>(arg)};
    run_body(*owned);
    return nullptr;
  };
  if (int rc = start_thread(thread, stack_size, entry, start.get()))
    return std::unexpected(std::string{std::strerror(rc)});
  // Only after a successful start does ownership pass to the thread's own unique_ptr; on failure,
  // start still owns the Start and frees it on return.
  start.release();
  pthread_detach(thread);
  return {};
}

}  // namespace vovodive::threads

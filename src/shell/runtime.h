#pragma once
// The asynchronous run time: a few worker threads, shared by the program's background tasks,
// which are coroutines. A task's failure (an exception leaving it) is caught where the task ends
// and reported as its outcome; it never ends the process from a worker.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

namespace shell::runtime {

struct Outcome {
  enum class Kind { finished, panicked, cancelled };
  std::uint64_t task = 0;  // the task's number, unique in the process
  Kind kind = Kind::finished;
  std::string message;     // what the failure said; empty for the other kinds
};

// The run time's words for how a task ended: "task 3 finished", "task 3 panicked with message
// \"boom\"", "task 3 panicked" (a failure without text), "task 3 was cancelled".
std::string describe(const Outcome& outcome);

struct TaskState;

// A running task. Dropping the handle leaves the task running.
class JoinHandle {
 public:
  explicit JoinHandle(std::shared_ptr<TaskState> state);

  std::uint64_t task() const;
  // Asks the task to stop at its next wait; a task that ends first keeps its own outcome.
  void abort() const;
  // Waits, without holding a thread, for the task's end.
  asio::awaitable<Outcome> join() const;

 private:
  std::shared_ptr<TaskState> state_;
};

// Starts a task on the worker threads.
JoinHandle spawn(asio::awaitable<void> task);
void spawn_detached(asio::awaitable<void> task);

// Suspends the calling task for the duration; the worker runs other tasks meanwhile.
asio::awaitable<void> sleep(std::chrono::milliseconds duration);

// Runs task on the worker threads against a timer set when the race starts. The outcome of the
// task when it ends first (also when the timer is due at the same moment), else empty: the task
// is then cancelled and left to wind down on its own. A limit too large to be reached never runs
// out.
asio::awaitable<std::optional<Outcome>> timeout(std::chrono::milliseconds limit,
                                                asio::awaitable<void> task);

// Runs task to its end on the calling thread, which it blocks. Tasks that it spawns run on the
// workers. Must not be called from a task: that is a fatal error.
Outcome block_on(asio::awaitable<void> task);

}  // namespace shell::runtime

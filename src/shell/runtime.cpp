#include "shell/runtime.h"

#include "util/debug_form.h"

#include <asio.hpp>

#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "util/fatal.h"
#include "util/threads.h"

namespace shell::runtime {

using Clock = std::chrono::steady_clock;

struct TaskState {
  std::uint64_t task = 0;
  asio::any_io_executor executor;  // the task's strand: its steps never run two at a time
  asio::cancellation_signal cancel;  // touched only on the executor

  std::mutex mutex;
  bool abort_requested = false;
  std::optional<Outcome> outcome;
  std::uint64_t next_waiter = 0;
  std::map<std::uint64_t, std::function<void()>> waiters;  // called once, when the task ends
};

namespace {

constexpr int worker_count = 4;
constexpr std::size_t worker_stack_size = 8 * 1024 * 1024;

// Set on the workers and while block_on runs: blocking there would starve the tasks that the
// blocked task waits for.
thread_local bool running_tasks = false;

std::atomic<std::uint64_t> last_task{0};

struct Workers {
  asio::io_context context;
  asio::executor_work_guard<asio::io_context::executor_type> keep_running{context.get_executor()};
};

asio::io_context& workers() {
  // Never destroyed: the workers run until the process ends, and tasks may still be pending when
  // static objects are torn down.
  static Workers* const instance = [] {
    auto* workers = new Workers;
    int started = 0;
    std::string error;
    for (int i = 0; i < worker_count; ++i) {
      auto result = vovodive::threads::spawn_detached("async-worker", worker_stack_size, [workers] {
        running_tasks = true;
        workers->context.run();
      });
      if (result) ++started;
      else error = result.error();
    }
    if (started == 0) vovodive::fatal::raise("cannot start the asynchronous run time: " + error);
    return workers;
  }();
  return instance->context;
}

std::shared_ptr<TaskState> new_task(asio::any_io_executor executor) {
  auto state = std::make_shared<TaskState>();
  state->task = ++last_task;
  state->executor = std::move(executor);
  return state;
}

std::optional<Outcome> current_outcome(TaskState& state) {
  std::lock_guard lock{state.mutex};
  return state.outcome;
}

std::string failure_message(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const vovodive::fatal::Error& error) {
    return error.what();  // raised by the program: the hook has already seen it
  } catch (...) {
    // Any other exception is a fatal error too, and goes through the hook like one.
    try {
      vovodive::fatal::raise_from_current_exception();
    } catch (const vovodive::fatal::Error& error) {
      return error.what();
    }
  }
}

// Runs on the task's executor once the task has ended.
void settle(TaskState& state, const std::exception_ptr& failure) {
  Outcome outcome{state.task, Outcome::Kind::finished, {}};
  if (failure) {
    bool aborted;
    {
      std::lock_guard lock{state.mutex};
      aborted = state.abort_requested;
    }
    if (aborted) outcome.kind = Outcome::Kind::cancelled;
    else outcome = {state.task, Outcome::Kind::panicked, failure_message(failure)};
  }
  std::lock_guard lock{state.mutex};
  state.outcome = std::move(outcome);
  for (auto& [id, wake] : state.waiters) wake();
  state.waiters.clear();
}

void start(const std::shared_ptr<TaskState>& state, asio::awaitable<void> task) {
  asio::co_spawn(state->executor, std::move(task),
                 asio::bind_cancellation_slot(
                     state->cancel.slot(),
                     asio::bind_executor(state->executor, [state](std::exception_ptr failure) {
                       settle(*state, failure);
                     })));
}

Clock::time_point deadline_after(std::chrono::milliseconds limit) {
  const auto now = Clock::now();
  if (limit <= std::chrono::milliseconds::zero()) return now;
  if (limit >=
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now))
    return Clock::time_point::max();
  return now + limit;
}

// Keeps a wake-up call registered with a task while a waiter waits for it. Calls it at once when
// the task has already ended.
class WaiterRegistration {
 public:
  WaiterRegistration(std::shared_ptr<TaskState> state, std::function<void()> wake)
      : state_(std::move(state)) {
    std::lock_guard lock{state_->mutex};
    if (state_->outcome) {
      wake();
      return;
    }
    id_ = ++state_->next_waiter;
    state_->waiters.emplace(*id_, std::move(wake));
  }
  WaiterRegistration(const WaiterRegistration&) = delete;
  WaiterRegistration& operator=(const WaiterRegistration&) = delete;
  ~WaiterRegistration() {
    if (!id_) return;
    std::lock_guard lock{state_->mutex};
    state_->waiters.erase(*id_);
  }

 private:
  std::shared_ptr<TaskState> state_;
  std::optional<std::uint64_t> id_;
};

// Waits for the task's end until the deadline; empty when the deadline came first.
asio::awaitable<std::optional<Outcome>> wait_until(std::shared_ptr<TaskState> state,
                                                   Clock::time_point deadline) {
  auto alarm = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor, deadline);
  // The task ends on another thread; the timer may only be touched from the waiter's executor.
  WaiterRegistration registration{state, [alarm] {
    asio::post(alarm->get_executor(), [alarm] { alarm->expires_at(Clock::time_point::min()); });
  }};
  std::error_code error;
  co_await alarm->async_wait(asio::redirect_error(asio::use_awaitable, error));
  // An ended task wins, also when the deadline has passed meanwhile.
  if (auto outcome = current_outcome(*state)) co_return outcome;
  if (error) throw std::system_error{error};  // the waiter itself was cancelled
  co_return std::nullopt;
}

// The state is held by the coroutine itself, so that the wait outlives the handle it came from.
asio::awaitable<Outcome> join_task(std::shared_ptr<TaskState> state) {
  auto outcome = co_await wait_until(state, Clock::time_point::max());
  co_return std::move(*outcome);
}

std::shared_ptr<TaskState> spawn_task(asio::awaitable<void> task) {
  auto state = new_task(asio::make_strand(workers()));
  start(state, std::move(task));
  return state;
}

void request_abort(const std::shared_ptr<TaskState>& state) {
  {
    std::lock_guard lock{state->mutex};
    if (state->outcome || state->abort_requested) return;
    state->abort_requested = true;
  }
  asio::post(state->executor, [state] {
    // Once the task has ended its signal leads nowhere.
    if (!current_outcome(*state)) state->cancel.emit(asio::cancellation_type::terminal);
  });
}

}  // namespace

std::string describe(const Outcome& outcome) {
  const std::string task = "task " + std::to_string(outcome.task);
  switch (outcome.kind) {
    case Outcome::Kind::finished: return task + " finished";
    case Outcome::Kind::cancelled: return task + " was cancelled";
    case Outcome::Kind::panicked:
      if (outcome.message.empty()) return task + " panicked";
      return task + " panicked with message " + vovodive::debug_quoted(outcome.message);
  }
  return task;
}

JoinHandle::JoinHandle(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}

std::uint64_t JoinHandle::task() const { return state_->task; }

void JoinHandle::abort() const { request_abort(state_); }

asio::awaitable<Outcome> JoinHandle::join() const { return join_task(state_); }

JoinHandle spawn(asio::awaitable<void> task) { return JoinHandle{spawn_task(std::move(task))}; }

void spawn_detached(asio::awaitable<void> task) { spawn_task(std::move(task)); }

asio::awaitable<void> sleep(std::chrono::milliseconds duration) {
  asio::steady_timer timer{co_await asio::this_coro::executor, deadline_after(duration)};
  co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<std::optional<Outcome>> timeout(std::chrono::milliseconds limit,
                                                asio::awaitable<void> task) {
  const auto deadline = deadline_after(limit);
  const auto state = spawn_task(std::move(task));
  std::optional<Outcome> outcome;
  try {
    outcome = co_await wait_until(state, deadline);
  } catch (...) {
    request_abort(state);  // the race itself was cancelled
    throw;
  }
  if (!outcome) request_abort(state);
  co_return outcome;
}

Outcome block_on(asio::awaitable<void> task) {
  if (running_tasks)
    vovodive::fatal::raise("block_on called from a task of the asynchronous run time");
  asio::io_context context;
  auto state = new_task(context.get_executor());
  start(state, std::move(task));
  struct RunningTasks {
    RunningTasks() { running_tasks = true; }
    ~RunningTasks() { running_tasks = false; }
  } running;
  context.run();
  return *current_outcome(*state);
}

}  // namespace shell::runtime

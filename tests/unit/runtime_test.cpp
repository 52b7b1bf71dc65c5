/*
 * Tests the asynchronous run time in shell::runtime. spawn starts a task and returns a JoinHandle,
 * whose join() yields an Outcome of kind finished, panicked or cancelled; abort cancels a task,
 * sleep and timeout bound waits, and block_on runs a task to its end on the calling thread. The
 * RuntimeTest fixture swaps the fatal-error hook for one that records reports, so tests can count
 * the failures that reached it and see which thread sent them. Waits for an outcome go through
 * block_on on a thread of the test's own, because block_on called from inside a task is itself a
 * fatal error.
 */
#include "shell/runtime.h"

#include <gtest/gtest.h>

#include <asio.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "util/fatal.h"
#include "util/threads.h"

namespace {

using namespace std::chrono_literals;
namespace runtime = shell::runtime;
using Kind = runtime::Outcome::Kind;

// Records the fatal-error reports of the test in place of the default report.
class RuntimeTest : public testing::Test {
 protected:
  // Reports arrive from worker threads while the test thread reads them, so the shared vector is
  // guarded by mutex_.
  void SetUp() override {
    previous_ = vovodive::fatal::take_hook();
    vovodive::fatal::set_hook([this](const vovodive::fatal::Report& report) {
      std::lock_guard lock{mutex_};
      reports_.push_back(report);
    });
  }
  // Restoring the saved hook stops the recording lambda, which captures this, from being called
  // once the fixture is gone.
  void TearDown() override { vovodive::fatal::set_hook(previous_); }

  // Returns a copy taken under the lock, so callers can inspect it while more reports arrive.
  std::vector<vovodive::fatal::Report> reports() {
    std::lock_guard lock{mutex_};
    return reports_;
  }

 private:
  vovodive::fatal::Hook previous_;
  std::mutex mutex_;
  std::vector<vovodive::fatal::Report> reports_;
};

// block_on on a thread of the test's own, so that no name given to the test's main thread
// elsewhere turns a task failure into the end of the process.
runtime::Outcome block_on_own_thread(asio::awaitable<void> task) {
  runtime::Outcome outcome;
  // The lambda writes outcome by reference; joining before the return makes sure that write is
  // done before outcome is read.
  std::thread thread{[&] {
    // A failure of the block_on task itself is reported under this name, which the block_on test
    // checks.
    vovodive::threads::name_current("runtime-test");
    outcome = runtime::block_on(std::move(task));
  }};
  thread.join();
  return outcome;
}

// The handle is taken by value so that the coroutine frame owns it; outcome must outlive the task,
// which wait_for_end ensures by keeping it on its stack until block_on returns.
asio::awaitable<void> store_join(runtime::JoinHandle handle, runtime::Outcome& outcome) {
  outcome = co_await handle.join();
}

runtime::Outcome wait_for_end(const runtime::JoinHandle& handle) {
  runtime::Outcome outcome;
  // The kind checked here is the waiter's own; the awaited task's outcome lands in outcome.
  EXPECT_EQ(block_on_own_thread(store_join(handle, outcome)).kind, Kind::finished);
  return outcome;
}

asio::awaitable<void> store_timeout(std::chrono::milliseconds limit, asio::awaitable<void> task,
                                    std::optional<runtime::Outcome>& outcome) {
  // The tests below expect an empty optional when the limit passes first and the task's outcome
  // otherwise.
  outcome = co_await runtime::timeout(limit, std::move(task));
}

asio::awaitable<void> finish() { co_return; }

asio::awaitable<void> raise_fatal(std::string message) {
  // The zero-length sleep makes the task suspend once, so it fails after being resumed rather than
  // at its first step.
  co_await runtime::sleep(0ms);
  vovodive::fatal::raise(message);
}

asio::awaitable<void> throw_runtime_error(std::string message) {
  co_await runtime::sleep(0ms);
  throw std::runtime_error{message};
}

asio::awaitable<void> throw_int() {
  co_await runtime::sleep(0ms);
  // An int derives from no exception class, so the outcome can only say "unknown exception".
  throw 42;
}

asio::awaitable<void> idle_for_an_hour() { co_await runtime::sleep(1h); }

// Tells, when the task's frame goes away, that the task has stopped.
struct Departure {
  std::promise<void>* stopped;
  // The frame is destroyed when a cancelled task is torn down, and this fulfils the promise that
  // the timeout test waits on.
  ~Departure() { stopped->set_value(); }
};

asio::awaitable<void> idle_until_stopped(std::promise<void>& stopped) {
  Departure departure{&stopped};
  co_await runtime::sleep(1h);
}

// Holds its worker without ever reaching a point where it could be cancelled, as a request that
// ignores its own time-out would.
asio::awaitable<void> hold_worker(std::shared_future<void> release) {
  // A blocking wait with no co_await gives cancellation no point at which to act; the test
  // releases the future at its end so that the worker can move on.
  release.wait();
  co_return;
}

TEST_F(RuntimeTest, OutcomeTellsHowATaskEnded) {
  struct Case {
    std::string name;
    std::function<asio::awaitable<void>()> task;
    Kind kind;
    std::string message;
    std::string description;  // after "task {n}"
  };
  const std::vector<Case> cases = {
      {"normal end", finish, Kind::finished, "", " finished"},
      {"fatal error", [] { return raise_fatal("boom"); }, Kind::panicked, "boom",
       " panicked with message \"boom\""},
      {"fatal error without text", [] { return raise_fatal(""); }, Kind::panicked, "", " panicked"},
      {"foreign exception", [] { return throw_runtime_error("disk \"C:\\\" gone\n"); },
       Kind::panicked, "disk \"C:\\\" gone\n",
       " panicked with message \"disk \\\"C:\\\\\\\" gone\\n\""},
      {"exception of no known type", throw_int, Kind::panicked, "unknown exception",
       " panicked with message \"unknown exception\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports pile up across the cases, so each case counts only the ones it added.
    const auto before = reports().size();
    const auto handle = runtime::spawn(c.task());
    const auto outcome = wait_for_end(handle);
    EXPECT_EQ(outcome.task, handle.task());
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(runtime::describe(outcome), "task " + std::to_string(handle.task()) + c.description);

    // A failure reaches the fatal-error hook exactly once, from the worker that ran it.
    const auto all = reports();
    ASSERT_EQ(all.size() - before, c.kind == Kind::panicked ? 1u : 0u);
    if (c.kind == Kind::panicked) {
      EXPECT_EQ(all.back().message, c.message);
      // Failures of spawned tasks are reported from the pool's "async-worker" threads.
      EXPECT_EQ(all.back().thread_name, "async-worker");
    }
  }
}

asio::awaitable<void> await_outcome(asio::awaitable<runtime::Outcome> waiting,
                                    runtime::Outcome& outcome) {
  outcome = co_await std::move(waiting);
}

TEST_F(RuntimeTest, JoinOutlivesTheHandleItCameFrom) {
  // The handle is a temporary that is destroyed at the end of this statement, yet the awaitable
  // from join must still deliver the outcome.
  auto waiting = runtime::spawn(raise_fatal("gone")).join();
  runtime::Outcome outcome;
  ASSERT_EQ(block_on_own_thread(await_outcome(std::move(waiting), outcome)).kind, Kind::finished);
  EXPECT_EQ(outcome.message, "gone");
}

TEST_F(RuntimeTest, AbortCancelsAWaitingTask) {
  const auto handle = runtime::spawn(idle_for_an_hour());
  // The hour-long sleep makes sure the task is still waiting when it is aborted.
  handle.abort();
  const auto outcome = wait_for_end(handle);
  EXPECT_EQ(outcome.kind, Kind::cancelled);
  EXPECT_EQ(runtime::describe(outcome), "task " + std::to_string(handle.task()) + " was cancelled");
  EXPECT_TRUE(reports().empty()) << "a cancellation is not a fatal error";
}

TEST_F(RuntimeTest, AbortAfterTheEndKeepsTheOutcome) {
  const auto handle = runtime::spawn(finish());
  ASSERT_EQ(wait_for_end(handle).kind, Kind::finished);
  // Aborting an ended task must not change its outcome, and the same handle can be joined a second
  // time.
  handle.abort();
  EXPECT_EQ(wait_for_end(handle).kind, Kind::finished);
}

TEST_F(RuntimeTest, AbortReachesATaskWaitingForAnother) {
  const auto inner = runtime::spawn(idle_for_an_hour());
  runtime::Outcome seen;
  const auto waiter = runtime::spawn(store_join(inner, seen));
  waiter.abort();
  // Aborting the waiter cancels its await on inner's join, while inner itself keeps sleeping.
  EXPECT_EQ(wait_for_end(waiter).kind, Kind::cancelled);

  // Only the waiter stopped.
  inner.abort();
  EXPECT_EQ(wait_for_end(inner).kind, Kind::cancelled);
}

TEST_F(RuntimeTest, SleepingTasksLeaveTheWorkersFree) {
  std::vector<runtime::JoinHandle> sleepers;
  // A further task must still finish while 32 tasks sleep; if sleeping held a worker, a pool of 32
  // workers or fewer would have none left for it.
  for (int i = 0; i < 32; ++i) sleepers.push_back(runtime::spawn(idle_for_an_hour()));
  EXPECT_EQ(wait_for_end(runtime::spawn(finish())).kind, Kind::finished);
  // Every sleeper is aborted before any is awaited, so no wait lasts the hour.
  for (const auto& sleeper : sleepers) sleeper.abort();
  for (const auto& sleeper : sleepers) EXPECT_EQ(wait_for_end(sleeper).kind, Kind::cancelled);
}

asio::awaitable<void> measure_sleep(std::chrono::milliseconds duration,
                                    std::chrono::steady_clock::duration& slept) {
  const auto start = std::chrono::steady_clock::now();
  co_await runtime::sleep(duration);
  // steady_clock only moves forward, so changes to the wall clock cannot shorten the measured
  // time.
  slept = std::chrono::steady_clock::now() - start;
}

TEST_F(RuntimeTest, SleepNeverEndsEarly) {
  for (const auto duration : {0ms, 1ms, 30ms}) {
    std::chrono::steady_clock::duration slept{};
    const auto handle = runtime::spawn(measure_sleep(duration, slept));
    ASSERT_EQ(wait_for_end(handle).kind, Kind::finished);
    EXPECT_GE(slept, duration);
  }
  std::chrono::steady_clock::duration slept{};
  // A negative duration must end at once rather than hang or fail.
  ASSERT_EQ(block_on_own_thread(measure_sleep(-5ms, slept)).kind, Kind::finished);
}

TEST_F(RuntimeTest, TimeoutGivesTheOutcomeOfATaskThatEndsInTime) {
  struct Case {
    std::string name;
    std::function<asio::awaitable<void>()> task;
    std::chrono::milliseconds limit;
    Kind kind;
  };
  const std::vector<Case> cases = {
      {"normal end", finish, 1h, Kind::finished},
      {"failure", [] { return raise_fatal("late"); }, 1h, Kind::panicked},
      // A limit past the end of the clock must not wrap into the past and fire at once.
      {"limit beyond the clock", finish, std::chrono::milliseconds::max(), Kind::finished},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<runtime::Outcome> outcome;
    // The outer block_on always finishes; the inner task's result is what ends up in outcome.
    ASSERT_EQ(block_on_own_thread(store_timeout(c.limit, c.task(), outcome)).kind, Kind::finished);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->kind, c.kind);
  }
}

TEST_F(RuntimeTest, TimeoutCancelsATaskThatRunsTooLong) {
  std::promise<void> stopped;
  std::optional<runtime::Outcome> outcome;
  ASSERT_EQ(block_on_own_thread(store_timeout(20ms, idle_until_stopped(stopped), outcome)).kind,
            Kind::finished);
  EXPECT_FALSE(outcome.has_value());
  // The promise is fulfilled only when the losing task's frame is destroyed, so this shows the
  // timeout tore it down rather than just stopped waiting for it.
  EXPECT_EQ(stopped.get_future().wait_for(60s), std::future_status::ready)
      << "the task that lost the race is still running";
}

TEST_F(RuntimeTest, TimeoutDoesNotWaitForATaskStuckOnItsWorker) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::optional<runtime::Outcome> outcome;
  // hold_worker never yields, so the limit must fire without waiting for that worker, and timeout
  // returns while the task is still blocked.
  ASSERT_EQ(block_on_own_thread(store_timeout(20ms, hold_worker(released), outcome)).kind,
            Kind::finished);
  EXPECT_FALSE(outcome.has_value());
  // Releasing the task here frees its worker for the tests that follow.
  release.set_value();
}

TEST_F(RuntimeTest, SleepOfUnboundedLengthLosesEveryRace) {
  std::optional<runtime::Outcome> outcome;
  // Adding the largest millisecond count to the current time must not wrap into an early wake-up,
  // so the 20 ms limit always wins.
  ASSERT_EQ(block_on_own_thread(
                store_timeout(20ms, runtime::sleep(std::chrono::milliseconds::max()), outcome))
                .kind,
            Kind::finished);
  EXPECT_FALSE(outcome.has_value());
}

asio::awaitable<void> spawn_and_join(runtime::Outcome& inner) {
  co_await runtime::sleep(1ms);
  // The task spawned from inside a block_on task runs on the workers, and its failure is caught in
  // its own outcome without failing the outer task.
  inner = co_await runtime::spawn(raise_fatal("inner")).join();
}

TEST_F(RuntimeTest, BlockOnRunsATaskToItsEndOnTheCallingThread) {
  runtime::Outcome inner;
  EXPECT_EQ(block_on_own_thread(spawn_and_join(inner)).kind, Kind::finished);
  EXPECT_EQ(inner.kind, Kind::panicked);
  EXPECT_EQ(inner.message, "inner");

  // The failure of the block_on task itself is raised on the calling thread, so its report carries
  // that thread's name.
  const auto failed = block_on_own_thread(raise_fatal("outer"));
  EXPECT_EQ(failed.kind, Kind::panicked);
  EXPECT_EQ(failed.message, "outer");
  EXPECT_EQ(reports().back().thread_name, "runtime-test");
}

asio::awaitable<void> nested_block_on() {
  // Calling block_on on a worker must end the task with the panicked outcome checked in the test
  // below.
  runtime::block_on(finish());
  co_return;
}

TEST_F(RuntimeTest, BlockOnInsideATaskIsAFatalError) {
  const auto outcome = wait_for_end(runtime::spawn(nested_block_on()));
  EXPECT_EQ(outcome.kind, Kind::panicked);
  EXPECT_EQ(outcome.message, "block_on called from a task of the asynchronous run time");
}

}  // namespace

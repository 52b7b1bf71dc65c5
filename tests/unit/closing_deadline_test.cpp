// The deadline that closes a handle under a blocking call: one close, whoever comes first, at
// whatever moment the deadline comes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "test_support.h"
#include "util/closing_deadline.h"

namespace vovodive {
namespace {

using namespace std::chrono_literals;

// Long enough that only work left unfinished reaches it.
constexpr auto NEVER = 600s;

// Stands in for the handle: counts its closes and tells whether the last came from the thread that
// owns the work or from the watcher.
struct Handle {
  std::atomic<int> closes = 0;
  std::atomic<bool> closed_by_watcher = false;
  std::thread::id owner = std::this_thread::get_id();

  void close() {
    closed_by_watcher = std::this_thread::get_id() != owner;
    ++closes;
  }
};

TEST(ClosingDeadline, WorkOverInTimeClosesOnceAtItsEnd) {
  Handle handle;
  {
    ClosingDeadline deadline{NEVER, [&] { handle.close(); }};
    EXPECT_FALSE(deadline.passed());
  }
  EXPECT_EQ(handle.closes, 1);
  EXPECT_FALSE(handle.closed_by_watcher);
}

TEST(ClosingDeadline, ADeadlineThatComesClosesOnceFromTheWatcher) {
  Handle handle;
  {
    ClosingDeadline deadline{0ms, [&] { handle.close(); }};
    ASSERT_TRUE(test::eventually([&] { return handle.closes == 1; }));
    EXPECT_TRUE(deadline.passed());
  }
  EXPECT_EQ(handle.closes, 1);
  EXPECT_TRUE(handle.closed_by_watcher);
}

// The deadline comes as the work ends: the watcher has taken the close and is held inside it
// when the owner ends the work, until another thread lets it go. The work already sees the
// deadline as passed, so it calls the handle no more, and its end waits for the watcher instead of
// closing a second time.
TEST(ClosingDeadline, AWatcherHeldInItsCloseAsTheWorkEndsIsTheOnlyOneToClose) {
  Handle handle;
  std::mutex mutex;
  std::condition_variable changed;
  bool closing = false;
  bool let_go = false;
  std::optional<ClosingDeadline> deadline{std::in_place, 0ms, [&] {
    std::unique_lock lock{mutex};
    closing = true;
    changed.notify_all();
    changed.wait(lock, [&] { return let_go; });
    handle.close();
  }};
  {
    std::unique_lock lock{mutex};
    changed.wait(lock, [&] { return closing; });
  }
  EXPECT_TRUE(deadline->passed());
  std::thread releaser{[&] {
    {
      std::lock_guard lock{mutex};
      let_go = true;
    }
    changed.notify_all();
  }};
  deadline.reset();
  releaser.join();
  EXPECT_EQ(handle.closes, 1);
  EXPECT_TRUE(handle.closed_by_watcher);
}

// A deadline of zero races the end of the work, round after round: whoever wins, one close, and
// once the work has seen the deadline passed the close is the watcher's. The work ends as soon as
// it sees the deadline passed, or else after a wait that doubles from round to round (1 us to
// 32 ms, past the time a thread takes to start under Wine), so each side wins some rounds.
TEST(ClosingDeadline, AZeroDeadlineRacingTheEndClosesOnceWhoeverWins) {
  for (int round = 0; round < 200; ++round) {
    Handle handle;
    bool seen_passed = false;
    {
      ClosingDeadline deadline{0ms, [&] { handle.close(); }};
      const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds{1 << round % 16};
      while (!(seen_passed = deadline.passed()) && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    }
    ASSERT_EQ(handle.closes, 1) << "round " << round;
    if (seen_passed) {
      ASSERT_TRUE(handle.closed_by_watcher) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace vovodive

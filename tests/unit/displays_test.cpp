/*
 * Tests the display watcher, the supervisor that restarts it, and the process-wide display count
 * cell. The fixture swaps the fatal-error hook for a silent one and resets the cell to unknown
 * before each test, then puts the previous hook back. The watcher runs on a scripted count
 * function that raises a fatal error once its answers are used up, so every run ends as panicked.
 * Each case then compares the captured standard error, with times and task numbers normalized, and
 * the cell's value after each answer.
 */
#include "vovodive/displays/display_count.h"
#include "vovodive/displays/display_supervisor.h"
#include "vovodive/displays/display_watcher.h"

#include <gtest/gtest.h>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/runtime.h"
#include "util/fatal.h"
#include "util/threads.h"

namespace {

using namespace std::chrono_literals;
namespace displays = vovodive::displays;
namespace runtime = shell::runtime;
using Kind = runtime::Outcome::Kind;

// The value the cell holds when no count is known; the watcher and the supervisor both store it.
constexpr std::uint64_t unknown = displays::display_count_unknown;

// The ends of fake runs are fatal errors on workers; they are kept from the default report.
class DisplaysTest : public testing::Test {
 protected:
  void SetUp() override {
    // take_hook hands back the hook in place, kept here so TearDown can restore it after the
    // test's silent hook.
    previous_ = vovodive::fatal::take_hook();
    vovodive::fatal::set_hook([](const vovodive::fatal::Report&) {});
    // The cell is shared by the whole process, so each test starts from unknown rather than from
    // what an earlier test left.
    displays::DisplayCount.store(unknown);
  }
  void TearDown() override { vovodive::fatal::set_hook(previous_); }

 private:
  vovodive::fatal::Hook previous_;
};

// block_on on a thread of the test's own, so that a failure never meets the thread "main".
runtime::Outcome block_on_own_thread(asio::awaitable<void> task) {
  runtime::Outcome outcome;
  // The thread captures outcome by reference, and join completes before outcome is returned, so
  // the value read is the one block_on produced.
  std::thread thread{[&] {
    vovodive::threads::name_current("displays-test");
    outcome = runtime::block_on(std::move(task));
  }};
  thread.join();
  return outcome;
}

// The log with its varying parts (times, task numbers) replaced by fixed words, line by line.
std::vector<std::string> normalized_lines(const std::string& log) {
  // Replaces the digits in "timestamp_ms: 123 }" with T and those in "task 42 " with N, so lines
  // from different runs compare equal.
  static const std::regex stamp{"timestamp_ms: [0-9]+ \\}"};
  static const std::regex task{"task [0-9]+ "};
  std::vector<std::string> lines;
  std::istringstream in{log};
  for (std::string line; std::getline(in, line);)
    lines.push_back(std::regex_replace(std::regex_replace(line, stamp, "timestamp_ms: T }"), task,
                                       "task N "));
  return lines;
}

// Each reported second monitor writes two lines: the notice with the count, then the violation
// record whose timestamp is already normalized to T.
std::vector<std::string> violation_lines(int monitors) {
  const std::string n = std::to_string(monitors);
  return {"[lockdown] second écran branché: " + n + " écrans",
          "[lockdown] violation ServerViolation { kind: \"second_display_connected\", message: \"" +
              n + " écrans détectés\", timestamp_ms: T }"};
}

TEST_F(DisplaysTest, WatcherReportsOnlyAMonitorAddedToExactlyOne) {
  const struct {
    const char* name;
    std::vector<int> counts;           // what the system answers, the start-up count first
    std::vector<int> violations;       // the counts reported as a second monitor
  } cases[] = {
      {"one then two", {1, 2}, {2}},
      {"one then three", {1, 3}, {3}},
      {"starting with two", {2, 2, 3}, {}},
      {"two, one, two again", {2, 1, 2}, {2}},
      {"staying at two or more", {1, 2, 2, 3, 2}, {2}},
      {"each report needs one in between", {1, 2, 1, 3}, {2, 3}},
      {"a failed count keeps the state", {1, 0, 2}, {2}},
      {"a negative count is failed too", {1, -1, 2}, {2}},
      {"a failed start must see one first", {0, 2, 1, 2}, {2}},
      {"never more than one", {1, 1, 1}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t next = 0;
    // Before each answer after the first, the lambda saves the cell's value, which is the value
    // the previous count left. With counts {1, 0, 2}, kept becomes {1, unknown, 2}: the last entry
    // is pushed just before the raise.
    std::vector<std::uint64_t> kept;  // the cell as each count left it
    auto count = [&] {
      if (next > 0) kept.push_back(displays::DisplayCount.load());
      // A fatal error ends the run once the answers are used up.
      if (next == c.counts.size()) vovodive::fatal::raise("no more answers");
      return c.counts[next++];
    };
    testing::internal::CaptureStderr();
    const auto outcome =
        block_on_own_thread(displays::watch_displays({count, shell::AppHandle{}, 1ms}));
    const auto lines = normalized_lines(testing::internal::GetCapturedStderr());

    // Panicked is the only ending expected, because the runs end only through the raise in count.
    EXPECT_EQ(outcome.kind, Kind::panicked);
    std::vector<std::string> expected_lines;
    for (int monitors : c.violations)
      for (auto& line : violation_lines(monitors)) expected_lines.push_back(line);
    EXPECT_EQ(lines, expected_lines);
    std::vector<std::uint64_t> expected_kept;
    for (int monitors : c.counts)
      expected_kept.push_back(monitors >= 1 ? static_cast<std::uint64_t>(monitors) : unknown);
    EXPECT_EQ(kept, expected_kept);
  }
}

// Counts the runs that a supervisor starts and lets the test wait for a number of them.
struct RunLog {
  std::mutex mutex;
  std::condition_variable changed;
  int runs = 0;
  std::vector<std::uint64_t> count_at_start;

  int start() {
    std::lock_guard lock{mutex};
    // Records the cell as each run finds it, which shows whether the supervisor reset the count
    // before starting that run.
    count_at_start.push_back(displays::DisplayCount.load());
    changed.notify_all();
    // Returns the 1-based number of the run just started.
    return ++runs;
  }
  bool wait_for_runs(int wanted) {
    std::unique_lock lock{mutex};
    // Gives up after 60 seconds and returns false, and the test asserts on that value.
    return changed.wait_for(lock, 60s, [&] { return runs >= wanted; });
  }
};

asio::awaitable<void> fake_run(RunLog& log) {
  const int run = log.start();
  // The zero sleep suspends the coroutine once, so each run ends after a real await rather than
  // before its first suspension.
  co_await runtime::sleep(0ms);
  if (run == 1) vovodive::fatal::raise("écran \"perdu\"");
  // From the second run on, the run stores a count of 2 and then returns normally, giving the
  // supervisor an ended run that had counted.
  displays::DisplayCount.store(2);  // the later runs end normally, after a count
}

TEST_F(DisplaysTest, SupervisorRestartsEveryEndedRunWithTheCountForgotten) {
  RunLog log;
  testing::internal::CaptureStderr();
  const auto supervisor =
      runtime::spawn(displays::supervise_displays([&log] { return fake_run(log); }, 1ms));
  // Three runs means two restarts: one after the first run's panic and one after the second run's
  // normal end.
  const bool restarted = log.wait_for_runs(3);
  // Aborting and then joining must report cancelled. The join is awaited through block_on on the
  // test's own thread.
  supervisor.abort();
  runtime::Outcome ended;
  block_on_own_thread([&]() -> asio::awaitable<void> { ended = co_await supervisor.join(); }());
  const auto lines = normalized_lines(testing::internal::GetCapturedStderr());

  ASSERT_TRUE(restarted);
  EXPECT_EQ(ended.kind, Kind::cancelled);
  ASSERT_GE(lines.size(), 2u);
  // The panic message's quotes are escaped once for each level of quoting: inside the task
  // outcome, then inside the FailedJoin record.
  EXPECT_EQ(lines[0],
            "[displays] boucle paniquée: FailedJoin { outcome: \"task N panicked with message "
            "\\\"écran \\\\\\\"perdu\\\\\\\"\\\"\" } — respawn");
  EXPECT_EQ(lines[1], "[displays] boucle terminée de façon inattendue — respawn");
  std::lock_guard lock{log.mutex};
  // Both restarted runs find unknown, even the third, which follows a run that stored 2: the cell
  // is cleared before each restart.
  EXPECT_EQ(log.count_at_start[1], unknown);
  EXPECT_EQ(log.count_at_start[2], unknown) << "a run that counted before it ended";
}

// record_display_count(0) leaves the cell unknown, which known_display_count reads as nullopt. A
// count of 2 reads back as 2.
TEST(DisplayCountCell, UnknownReadsAsNothing) {
  displays::record_display_count(0);
  EXPECT_EQ(displays::known_display_count(), std::nullopt);
  displays::record_display_count(2);
  EXPECT_EQ(displays::known_display_count(), 2u);
}

}  // namespace

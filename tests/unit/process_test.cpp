// Start-up's process-wide pieces: the purge of injection variables, the fatal-error hook chain
// and named threads.
#include <gtest/gtest.h>

#include <cstdlib>

#include "lib/process_prep.h"
#include "test_support.h"
#include "util/fatal.h"
#include "util/threads.h"

namespace vovodive {
namespace {

// The variables are set in a different order from the one they are logged in, so the log order
// follows the purge's own list. LD_PRELOAD is left unset and must not appear in the log.
TEST(PurgeInjectionVariables, LogsAndRemovesEachPresentVariableInOrder) {
  test::set_env("LD_LIBRARY_PATH", "/nonexistent");
  test::set_env("DYLD_INSERT_LIBRARIES", "");  // empty still counts as present
  test::set_env("LD_PRELOAD", std::nullopt);
  testing::internal::CaptureStderr();
  purge_injection_variables();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "[lockdown] purge env var d'injection: DYLD_INSERT_LIBRARIES\n"
            "[lockdown] purge env var d'injection: LD_LIBRARY_PATH\n");
  // Every name on the list must be gone afterwards, not just the ones set here.
  for (std::string_view name : INJECTION_VARIABLES) EXPECT_EQ(std::getenv(std::string{name}.c_str()), nullptr);

  // A second purge finds nothing to remove and logs nothing.
  testing::internal::CaptureStderr();
  purge_injection_variables();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(FatalHook, RunsWithTheMessageAndThreadNameAndEndsOnlyThatThread) {
  std::vector<std::string> calls;
  fatal::Hook previous = fatal::take_hook();
  fatal::set_hook([&](const fatal::Report& report) {
    calls.push_back(report.message + " on " + report.thread_name);
  });
  // The hook receives the name passed to run_joined, and the failing thread ends with a panicked
  // error while the test process carries on.
  auto joined = threads::run_joined("worker-thread", 1 << 20, [] { fatal::raise("boom"); });
  // The hook is restored before any ASSERT can return early, because the installed lambda refers
  // to the local calls.
  fatal::set_hook(previous);

  ASSERT_FALSE(joined);
  EXPECT_TRUE(joined.error().panicked);
  EXPECT_EQ(calls, (std::vector<std::string>{"boom on worker-thread"}));
}

TEST(NamedThreads, RunWithTheirNameAndStackAndReportForeignExceptions) {
  std::string seen;
  // The name has 25 characters, more than the 15 that Linux lets a thread's own name hold.
  ASSERT_TRUE(threads::run_joined("a-rather-long-thread-name", 0x800000,
                                  [&] { seen = threads::current_name(); }));
  EXPECT_EQ(seen, "a-rather-long-thread-name");  // our record keeps the full name

  fatal::Hook previous = fatal::take_hook();
  std::string reported;
  fatal::set_hook([&](const fatal::Report& report) { reported = report.message; });
  // An exception not raised through fatal::raise also reaches the hook, with its what() text as
  // the message.
  auto joined = threads::run_joined("thrower", 1 << 20, [] { throw std::runtime_error("bad"); });
  fatal::set_hook(previous);
  ASSERT_FALSE(joined);
  EXPECT_TRUE(joined.error().panicked);
  EXPECT_EQ(reported, "bad");
}

}  // namespace
}  // namespace vovodive

#pragma once
// Test builds only: ways for the end-to-end tests to make the running program suffer a fatal
// error, so that the fatal-error path is tried on a real process. Signals: Linux only.
#if defined(VOVODIVE_TEST_BUILD) && !defined(_WIN32)

namespace vovodive {

// SIGWINCH: a fatal error on the thread "main", raised from its event loop (SIGUSR1 belongs to the
// script engine's garbage collector).
// SIGUSR2: a fatal error on a thread of its own, "test-fatal"; the program goes on.
void install_test_fault_triggers();

}  // namespace vovodive

#endif

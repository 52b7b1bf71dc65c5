#pragma once
// Test builds only: ways for the end-to-end tests to make the running program suffer a fatal
// error or a kill at a chosen moment, so that the paths that follow are tried on a real process.
// Linux only.
#if defined(VOVODIVE_TEST_BUILD) && !defined(_WIN32)

namespace vovodive {

// SIGWINCH: a fatal error on the thread "main", raised from its event loop (SIGUSR1 belongs to the
// script engine's garbage collector).
// SIGUSR2: a fatal error on a thread of its own, "test-fatal"; the program goes on.
// VOVODIVE_TEST_KILL_AFTER_ENTRY_STEP, in the environment at start: the exam entry ends the
// program with SIGKILL right after the step it names (see vovodive/entry_steps.h).
void install_test_fault_triggers();

}  // namespace vovodive

#endif

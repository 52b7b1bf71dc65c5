#include <gtest/gtest.h>

#include "util/process_exit.h"

// The tests end the way the program does. The run time's workers outlive every test and may
// still be winding down a task that a test cancelled: they must never meet the destructors of
// static objects that a return from main would run.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  vovodive::exit_now(RUN_ALL_TESTS());
}

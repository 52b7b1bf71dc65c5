/*
 * Ends the process at once after flushing every C output stream, and runs the leak check first in
 * sanitizer builds.
 */
#include "util/process_exit.h"

#include <cstdio>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace vovodive {

void exit_now(int code) {
  std::fflush(nullptr);
#ifdef __SANITIZE_ADDRESS__
  __lsan_do_leak_check();
#endif
  std::_Exit(code);
}

}  // namespace vovodive

#pragma once

namespace vovodive {

// Ends the process at once with code, its standard streams flushed. No destructor of a static
// object runs: other threads may still be using them. In a build with the leak checker, its check
// runs here first, since ending this way skips the one it makes at exit.
[[noreturn]] void exit_now(int code);

}  // namespace vovodive

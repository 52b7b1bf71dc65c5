#pragma once

namespace vovodive {

// The program's main function: prepares the process, builds the shell application and hands
// the calling thread to the event loop. Never returns.
[[noreturn]] void run();

}  // namespace vovodive

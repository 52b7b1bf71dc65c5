#pragma once
// The number of monitors attached to the desktop.

namespace vovodive::sys {

#ifdef _WIN32
// As the system counts them; 0 or less when it gives no count.
int monitor_count();
#endif

}  // namespace vovodive::sys

#include "sys/monitors.h"

#include <windows.h>

namespace vovodive::sys {

int monitor_count() { return GetSystemMetrics(SM_CMONITORS); }

}  // namespace vovodive::sys

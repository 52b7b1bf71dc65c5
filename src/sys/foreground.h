#pragma once
// Bringing a Win32 window in front of every other: top-most, to the top, foreground. Each call
// is made whatever the others answer; failures are not reported.
namespace vovodive::sys {

#ifdef _WIN32
void bring_to_foreground(void* hwnd);
#endif

}  // namespace vovodive::sys

// Keeps the tests' Wine world alive: it makes the desktop (Wine starts its desktop process for
// the first program that asks for it) and then waits, so that Wine's helper processes belong to
// it and not to a test, for as long as the world runs.
#include <windows.h>

int main() {
  GetDesktopWindow();
  Sleep(INFINITE);
  return 0;
}

// A harmless program for the tests' child processes: waits for as many seconds as its argument
// says, then exits with code 0.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  Sleep(argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) * 1000 : 0);
  return 0;
}

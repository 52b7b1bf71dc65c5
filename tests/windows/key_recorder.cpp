// `key_recorder.exe FILE`: another process's window for the keyboard hook's tests (key_recorder.h).
#include "key_recorder.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  return vovodive::test::run_key_recorder(argv[1]);
}

// The exam server's answer to the version check.
#include "fuzz_check.h"
#include "vovodive/updater/latest_version_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)vovodive::parse_latest_version_response(fuzz::text(data, size));
  return 0;
}

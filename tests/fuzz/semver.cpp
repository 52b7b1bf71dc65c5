// The semantic-version parser. A version it accepts is written back exactly as it was given:
// numbers have no leading zeros and nothing is dropped or wrapped around.
#include <string>

#include "app_context/semver.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const auto version = vovodive::app_context::parse_semver(input);
  if (!version) return 0;
  std::string written = std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                        std::to_string(version->patch);
  if (!version->pre_release.empty()) written += "-" + version->pre_release;
  if (!version->build_metadata.empty()) written += "+" + version->build_metadata;
  fuzz::check(written == input, "an accepted version reads back as written");
  return 0;
}

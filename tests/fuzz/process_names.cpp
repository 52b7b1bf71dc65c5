// The process-name rules over any executable path. A match is always an entry of its table.
#include <algorithm>

#include "fuzz_check.h"
#include "vovodive/process_scanner/names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vovodive::sys::ProcessEntry entry{std::string{fuzz::text(data, size)}, 1};
  (void)vovodive::candidate_names(entry.image_path);
  if (const auto name = vovodive::forbidden_name_match(entry))
    fuzz::check(std::ranges::find(vovodive::FORBIDDEN_APP_NAMES, *name) != vovodive::FORBIDDEN_APP_NAMES.end(),
                "a forbidden match is a table entry");
  if (const auto name = vovodive::capture_tool_match(entry))
    fuzz::check(std::ranges::find(vovodive::CAPTURE_TOOL_NAMES, *name) != vovodive::CAPTURE_TOOL_NAMES.end(),
                "a capture-tool match is a table entry");
  return 0;
}

#include "sys/registry_keys.h"

#include <array>
#include <fstream>

#include "util/ascii.h"

namespace vovodive::sys {
namespace {

// The BIOS texts the firmware tables give, under the names the registry gives them; the
// kernel publishes the same tables as files.
struct FirmwareText {
  std::string_view value_name;
  const char* file;
};
constexpr std::string_view bios_key = "HARDWARE\\DESCRIPTION\\System\\BIOS";
constexpr std::array<FirmwareText, 2> firmware_texts{{
    {"SystemProductName", "/sys/class/dmi/id/product_name"},
    {"SystemManufacturer", "/sys/class/dmi/id/sys_vendor"},
}};

// Key and value names are compared as the registry compares them: ignoring case.
bool same_name(std::string_view a, std::string_view b) { return ascii::lowered(a) == ascii::lowered(b); }

}  // namespace

// Linux keeps no registry: no key exists.
bool hklm_key_exists(std::string_view) { return false; }

std::optional<std::string> hklm_read_string(std::string_view path, std::string_view value_name) {
  if (!same_name(hklm_subkey(path), bios_key)) return std::nullopt;
  for (const FirmwareText& text : firmware_texts) {
    if (!same_name(value_name, text.value_name)) continue;
    std::ifstream file{text.file};
    std::string line;
    // The kernel ends the text with a line break that is not part of it.
    if (!std::getline(file, line)) return std::nullopt;
    return line;
  }
  return std::nullopt;
}

}  // namespace vovodive::sys

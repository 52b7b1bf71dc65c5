/*
 * Strips a leading "HKLM\" from a registry path; any other path comes back unchanged.
 */
#include "sys/registry_keys.h"

namespace vovodive::sys {

std::string_view hklm_subkey(std::string_view path) {
  constexpr std::string_view prefix = "HKLM\\";
  if (path.starts_with(prefix)) path.remove_prefix(prefix.size());
  return path;
}

}  // namespace vovodive::sys

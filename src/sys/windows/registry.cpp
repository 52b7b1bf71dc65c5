#include "sys/registry.h"

#include "sys/registry_keys.h"

namespace vovodive::sys {

std::optional<std::string> read_machine_guid() {
  return hklm_read_string("HKLM\\SOFTWARE\\Microsoft\\Cryptography", "MachineGuid");
}

}  // namespace vovodive::sys

#include "sys/registry.h"

#include <fstream>

namespace vovodive::sys {

std::optional<std::string> read_machine_guid() {
  std::ifstream file{"/etc/machine-id"};
  std::string id;
  // The file holds the identifier on one line; the line break is the file's, not the id's.
  if (!std::getline(file, id) || id.empty()) return std::nullopt;
  return id;
}

}  // namespace vovodive::sys

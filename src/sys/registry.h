#pragma once
// The machine's own identifier.
#include <optional>
#include <string>

namespace vovodive::sys {

// The machine GUID (Windows: HKLM\SOFTWARE\Microsoft\Cryptography, value MachineGuid; Linux:
// the machine-id file), as the system holds it; none when it cannot be read.
std::optional<std::string> read_machine_guid();

}  // namespace vovodive::sys

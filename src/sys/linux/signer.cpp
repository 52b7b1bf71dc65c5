#include "sys/signer.h"

namespace vovodive::sys {

// Executables here carry no embedded code signature.
bool embedded_signatures_exist() { return false; }

std::optional<std::string> embedded_signer_name(const std::string&) { return std::nullopt; }

}  // namespace vovodive::sys

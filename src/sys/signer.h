#pragma once
// The signer named by the code signature embedded in an executable file.
#include <optional>
#include <string>

namespace vovodive::sys {

// Whether executables here can carry an embedded code signature at all.
bool embedded_signatures_exist();

// The simple display name of the certificate that signed the file, as the certificate writes
// it; none when the file carries no usable embedded signature. Never fails otherwise.
std::optional<std::string> embedded_signer_name(const std::string& image_path);

}  // namespace vovodive::sys

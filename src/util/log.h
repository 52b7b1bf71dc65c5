#pragma once
#include <string_view>

namespace vovodive {

// The program's only diagnostic channel: one line on standard error per call.
void eprint_line(std::string_view line);

}  // namespace vovodive

#pragma once
#include <string>
#include <string_view>

namespace vovodive {

// A text quoted as in a debug listing: quotes, backslashes and control characters escaped,
// everything else (accented letters included) as it is.
std::string debug_quoted(std::string_view text);

}  // namespace vovodive

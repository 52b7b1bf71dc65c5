#pragma once
#include <string_view>

namespace vovodive {

// The label of the program's one window, which the setup step creates on the operator's site.
inline constexpr std::string_view MAIN_WINDOW = "main";

}  // namespace vovodive

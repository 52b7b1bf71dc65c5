#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vovodive {

// Fills "{{NAME}}" placeholders by plain text substitution; values are inserted as given.
std::string fill_template(std::string_view text,
                          const std::vector<std::pair<std::string_view, std::string_view>>& values);

}  // namespace vovodive

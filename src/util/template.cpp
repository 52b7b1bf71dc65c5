/*
 * Replaces each {{name}} marker with its value, handling the names in the order given.
 */
#include "util/template.h"

namespace vovodive {

std::string fill_template(std::string_view text,
                          const std::vector<std::pair<std::string_view, std::string_view>>& values) {
  std::string out{text};
  for (const auto& [name, value] : values) {
    const std::string marker = "{{" + std::string{name} + "}}";
    // The search resumes after the inserted value, so a value is never scanned for its own marker;
    // later names do see markers inside earlier values.
    for (std::size_t at = out.find(marker); at != std::string::npos;
         at = out.find(marker, at + value.size()))
      out.replace(at, marker.size(), value);
  }
  return out;
}

}  // namespace vovodive

// The file name of a download, from the address it comes from and from a name given as it is:
// wherever a download goes, it is a file right inside the Downloads folder, with a name the file
// systems accept (at most 255 bytes), also when the first names are taken.
#include <filesystem>

#include "fuzz_check.h"
#include "lib/downloads.h"

namespace {

namespace fs = std::filesystem;

void check_destination(std::string_view name, const vovodive::PathTaken& taken) {
  const fs::path folder{"/home/candidate/Downloads"};
  const auto destination = vovodive::download_destination(folder, name, 1700000000, taken);
  if (!destination) return;
  const std::string file = destination->filename().string();
  fuzz::check(destination->parent_path() == folder, "the destination is right inside the folder");
  fuzz::check(file != "." && file != ".." && file.find('/') == std::string::npos,
              "the destination's name is one file name");
  fuzz::check(destination->lexically_normal().parent_path() == folder, "the destination stays in the folder");
  fuzz::check(file.size() <= 255, "the destination's name is at most 255 bytes");
}

void check_name(std::string_view name) {
  const std::string safe = vovodive::safe_file_name(name);
  fuzz::check(!safe.empty(), "a safe name is never empty");
  check_destination(name, [](const fs::path&) { return false; });
  // The plain name and the one tagged with the seconds are taken: the counter form is used.
  int asked = 0;
  check_destination(name, [&asked](const fs::path&) { return ++asked <= 2; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  check_name(input);
  check_name(vovodive::download_file_name(input));
  return 0;
}

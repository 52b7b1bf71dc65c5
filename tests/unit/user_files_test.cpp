// What a Windows entry is, by its own attributes and reparse tag: a link to another name or data
// of its own, and which call removes it. Portable, so seen here as well as under Wine, where no
// link can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sys/user_files.h"

namespace vovodive::sys {
namespace {

constexpr std::uint32_t DIRECTORY = 0x10;
constexpr std::uint32_t ARCHIVE = 0x20;
constexpr std::uint32_t REPARSE_POINT = 0x400;
constexpr std::uint32_t MOUNT_POINT = 0xA0000003;  // a junction
constexpr std::uint32_t SYMLINK = 0xA000000C;
constexpr std::uint32_t DEDUP = 0x80000013;  // data of its own, no name surrogate

TEST(MarkerEntry, IsALinkAndIsRemovedByTheCallThatFitsItsKind) {
  const struct {
    std::string name;
    std::uint32_t attributes;
    std::uint32_t tag;
    bool link;
    RemovalCall removal;
  } cases[] = {
      {"a file", ARCHIVE, 0, false, RemovalCall::delete_file},
      {"a real folder", DIRECTORY, 0, false, RemovalCall::delete_file},
      {"a file's symbolic link", ARCHIVE | REPARSE_POINT, SYMLINK, true, RemovalCall::delete_file},
      {"a folder's symbolic link", DIRECTORY | REPARSE_POINT, SYMLINK, true, RemovalCall::remove_directory},
      {"a junction", DIRECTORY | REPARSE_POINT, MOUNT_POINT, true, RemovalCall::remove_directory},
      {"a folder reparse point that names nothing else", DIRECTORY | REPARSE_POINT, DEDUP, false,
       RemovalCall::delete_file},
      {"a surrogate tag without the reparse attribute", DIRECTORY, MOUNT_POINT, false, RemovalCall::delete_file},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_name_surrogate(c.attributes, c.tag), c.link) << c.name;
    EXPECT_EQ(removal_call(c.attributes, c.tag), c.removal) << c.name;
  }
}

}  // namespace
}  // namespace vovodive::sys

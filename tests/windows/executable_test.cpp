// Executable files as the system reads them: the signer of an embedded signature, and the hash
// of the running executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sys/files.h"
#include "sys/signer.h"
#include "vovodive/token/binary_hash.h"

namespace vovodive {
namespace {

namespace fs = std::filesystem;

// The build puts the test programs next to the tests.
fs::path beside_tests(const char* name) { return sys::current_executable().value().parent_path() / name; }

TEST(EmbeddedSigner, IsTheSigningCertificatesNameOrNone) {
  // Signed by the build with a certificate of its own.
  EXPECT_EQ(sys::embedded_signer_name(beside_tests("signed_child.exe").string()), "Vovodive Test Signer");

  const fs::path text_file = fs::temp_directory_path() / "embedded-signer-test.txt";
  std::ofstream{text_file} << "MZ but no program";
  const struct {
    fs::path file;
    const char* why;
  } unsigned_files[] = {
      {beside_tests("idle_child.exe"), "a program without a signature"},
      {text_file, "not a program at all"},
      {beside_tests("missing.exe"), "no such file"},
  };
  for (const auto& c : unsigned_files)
    EXPECT_EQ(sys::embedded_signer_name(c.file.string()), std::nullopt) << c.why;
  fs::remove(text_file);
}

// The fixture hashes the test executable with the build machine's own tool.
TEST(BinaryHash, OfTheRunningExecutableIsItsSha256) {
  const char* expected = std::getenv("VOVODIVE_TEST_EXE_SHA256");
  ASSERT_NE(expected, nullptr) << "the Wine fixture gives the executable's hash";
  ASSERT_TRUE(init_binary_hash());
  EXPECT_EQ(get_binary_hash(), std::string{expected});
}

}  // namespace
}  // namespace vovodive

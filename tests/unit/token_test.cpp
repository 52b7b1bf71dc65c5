// The identity values given for attestation: the executable's hash and the device identifier.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "sys/files.h"
#include "test_support.h"
#include "vovodive/token/binary_hash.h"
#include "vovodive/token/device_id.h"

namespace vovodive {
namespace {

namespace fs = std::filesystem;

// Fixture that gives each test its own temporary folder, removed with its contents after the test;
// write() puts files there for hash_file to read.
class HashFile : public testing::Test {
 protected:
  // Writes in binary mode so that no newline translation changes the bytes being hashed. The
  // temporary stream is closed at the end of the statement, so the data is complete on disk before
  // the path is returned. Writing to an existing name replaces that file.
  fs::path write(const std::string& name, const std::string& content) {
    fs::path path = dir_ / name;
    std::ofstream{path, std::ios::binary} << content;
    return path;
  }
  // temp_ is declared before dir_, so it is built first and dir_ can copy its path; if the two
  // were swapped, dir_ would read a folder that does not exist yet.
  test::TempFolder temp_{"token-test"};
  const fs::path dir_ = temp_.path();
};

TEST_F(HashFile, GivesTheStandardDigestInLowerCaseHex) {
  struct Case {
    std::string content;
    const char* sha256;
  };
  // Three sizes: empty, a few bytes, and a million bytes, which takes many reads of the buffer.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Many times the read buffer, ending inside one.
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Every case rewrites the same "file", so the folder holds only one file at a time.
  for (const Case& c : cases) EXPECT_EQ(hash_file(write("file", c.content)), c.sha256);
}

// A missing path and a folder must each fail with a message that starts with the failing step,
// followed by the system's own text.
TEST_F(HashFile, NamesTheStepThatFailed) {
  auto missing = hash_file(dir_ / "missing");
  ASSERT_FALSE(missing);
  auto folder = hash_file(dir_);
  ASSERT_FALSE(folder);
#ifdef _WIN32
  // The system's texts end in the error's code; their wording is the system's own.
  EXPECT_TRUE(missing.error().starts_with("open exe: ") && missing.error().ends_with("(0x80070002)"))
      << missing.error();
  // Windows opens no folder as a file.
  EXPECT_TRUE(folder.error().starts_with("open exe: ") && folder.error().ends_with("(0x80070005)")) << folder.error();
#else
  // On Linux, opening a missing file is what fails.
  EXPECT_EQ(missing.error(), "open exe: No such file or directory");
  // A folder opens on Linux, so the failure comes at the first read.
  EXPECT_EQ(folder.error(), "read exe: Is a directory");
#endif
}

// init_binary_hash has to run before get_binary_hash, which returns the kept value. That value
// must equal a fresh hash of the same executable and be 64 hex characters, one pair per byte of
// the digest.
TEST(BinaryHash, IsTheHashOfTheRunningExecutableAndStaysTheSame) {
  auto executable = sys::current_executable();
  ASSERT_TRUE(executable);
  ASSERT_TRUE(init_binary_hash());
  auto kept = get_binary_hash();
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, hash_file(*executable));
  EXPECT_EQ(kept->size(), 64u);
  // Standard error is captured around the second call, and it must stay empty; the test takes any
  // output there to mean the hash was computed again.
  testing::internal::CaptureStderr();
  EXPECT_EQ(get_binary_hash(), kept);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a kept hash is not computed again";
}

// uuid_v4 forces the version and variant bits and keeps every other bit. With all-zero bytes the
// version digit becomes 4 and the variant digit becomes 8. With all-0xff bytes, 0xff masked to
// 0x0f and or-ed with 0x40 gives 4f, and 0xff masked to 0x3f and or-ed with 0x80 gives bf.
TEST(DeviceId, RandomIdentifiersAreVersion4Uuids) {
  EXPECT_EQ(uuid_v4({}), "00000000-0000-4000-8000-000000000000");
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xff);
  EXPECT_EQ(uuid_v4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
}

// A present GUID is returned exactly as given, spaces and braces included, even when the random
// source fails. Without a GUID, the random bytes are formatted as a UUID: with zeros, the result
// is the all-zero version-4 form.
TEST(DeviceId, ComesFromTheGuidElseFromRandomAndNeverFails) {
  const RandomFill zeros = [](std::span<std::uint8_t> buffer) {
    std::ranges::fill(buffer, 0);
    return true;
  };
  const RandomFill broken = [](std::span<std::uint8_t>) { return false; };
  EXPECT_EQ(device_id_from(" {ABC-def} ", broken), " {ABC-def} ");
  EXPECT_EQ(device_id_from(std::nullopt, zeros), "00000000-0000-4000-8000-000000000000");

  // Without any random source the identifier is still a version-4 UUID, new at every call,
  // and the failure is told.
  testing::internal::CaptureStderr();
  // With both sources missing, 1000 calls must each give a well-formed version-4 id, all of them
  // different, and the warning must appear on standard error.
  std::set<std::string> ids;
  for (int call = 0; call < 1000; ++call) {
    const std::string id = device_id_from(std::nullopt, broken);
    ASSERT_TRUE(std::regex_match(id, std::regex{"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"}))
        << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[token] source aléatoire du système indisponible"),
            std::string::npos);
}

// Reads the identifier where the system keeps it, the registry value on Windows or the first line
// of /etc/machine-id on Linux, and expects machine_device_id to return the same text unchanged.
TEST(DeviceId, IsTheMachineIdentifierAsTheSystemHoldsIt) {
  std::string id;
#ifdef _WIN32
  wchar_t guid[64];
  // RegGetValueW takes the buffer size in bytes, not in wide characters.
  DWORD size = sizeof(guid);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid", RRF_RT_REG_SZ, nullptr,
                   guid, &size) == ERROR_SUCCESS)
    for (const wchar_t* c = guid; *c; ++c) id += static_cast<char>(*c);
#else
  std::ifstream file{"/etc/machine-id"};
  std::getline(file, id);
#endif
  // Skipped rather than failed on machines where neither source gives a value.
  if (id.empty()) GTEST_SKIP() << "this machine has no machine identifier";
  EXPECT_EQ(machine_device_id(), id);
}

}  // namespace
}  // namespace vovodive

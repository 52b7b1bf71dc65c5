/*
 * Tests how a download gets its file name and path. A name is taken from the URL's last segment,
 * percent-decoded, falling back to "fichier". safe_file_name turns it into one file directly
 * inside the folder. download_destination then probes candidate paths with a caller-given taken
 * predicate: first the name, then a tagged name, then tagged names with a counter.
 * download_path_taken is the predicate used on a real folder, and download_toast_code fills the
 * notice script's placeholders.
 */
#include "lib/downloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "util/resources.h"

namespace {

namespace fs = std::filesystem;
namespace test = vovodive::test;
using vovodive::download_destination;
using vovodive::download_file_name;
using vovodive::download_path_taken;
using vovodive::download_toast_code;
using vovodive::safe_file_name;
using vovodive::tagged_file_name;

// The UTF-8 bytes that decoding puts in place of bytes it cannot read.
const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD

// Builds long names from a multi-byte character, to test cuts at character boundaries.
std::string repeated(std::string_view text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

// URLs without a last path segment fall back to "fichier", as do blob:, data: and unparsable ones.
// A percent sign not followed by two hex digits stays as written, while %25 becomes "%". Decoded
// slashes and backslashes are left for safe_file_name to handle.
TEST(DownloadFileName, IsTheDecodedLastSegmentOfTheUrl) {
  struct Case {
    std::string url;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"https://exam.example/files/report.pdf", "report.pdf"},
      {"https://exam.example/a/archive.tar.gz?version=2#top", "archive.tar.gz"},
      {"https://exam.example/README", "README"},
      {"https://exam.example/.env", ".env"},
      {"https://exam.example/files/", "fichier"},
      {"https://exam.example", "fichier"},
      {"https://exam.example/", "fichier"},
      {"blob:https://exam.example/6f1c2d1e-3b0a-4c55-9f0e-1d2c3b4a5968", "fichier"},
      {"data:application/pdf;base64,JVBERi0=", "fichier"},
      {"not a url", "fichier"},
      {"https://exam.example/r%C3%A9sum%C3%A9.pdf", "résumé.pdf"},
      {"https://exam.example/résumé.pdf", "résumé.pdf"},
      {"https://exam.example/%E9", replacement},
      {"https://exam.example/100%25", "100%"},
      {"https://exam.example/50%zz", "50%zz"},
      {"https://exam.example/%2", "%2"},
      {"https://exam.example/a%2Fb%5Cc.pdf", "a/b\\c.pdf"},
      // Ill-formed UTF-8: a cut sequence is one replacement, each byte of an overlong or
      // surrogate form is one.
      {"https://exam.example/x%F0%9F%98.txt", "x" + replacement + ".txt"},
      {"https://exam.example/%C0%AF", replacement + replacement},
      {"https://exam.example/%ED%A0%80", replacement + replacement + replacement},
      {"https://exam.example/%F0%9F%98%80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(download_file_name(c.url), c.name) << c.url;
}

// The tag goes in as "-" plus its text before the last dot, or at the end when there is no dot.
// For ".env" the only dot is first, so the result is "-1700000000.env".
TEST(DownloadSuffix, GoesBeforeTheLastDot) {
  struct Case {
    std::string name;
    std::string tagged;
  };
  const std::vector<Case> cases = {
      {"report.pdf", "report-1700000000.pdf"},
      {"archive.tar.gz", "archive.tar-1700000000.gz"},
      {"README", "README-1700000000"},
      {".env", "-1700000000.env"},
  };
  for (const auto& c : cases) EXPECT_EQ(tagged_file_name(c.name, "1700000000"), c.tagged);
}

// Cases cover path separators, control bytes, characters reserved on Windows, trailing dots and
// spaces, and device names. Device names get a leading underscore, whatever their case and
// whatever the extension, including COM and LPT with a superscript digit, while "com10" and
// "console" stay as they are. Long names are cut to 229 bytes: 300 'a' plus ".pdf" keeps 225 'a'
// plus 4. With two-byte characters, 112 of them (224 bytes) plus ".txt" gives 228, since a 113th
// would pass 229.
TEST(SafeFileName, KeepsEveryNameAsOneFileOfTheFolder) {
  struct Case {
    std::string name;
    std::string safe;
  };
  const std::vector<Case> cases = {
      {"report.pdf", "report.pdf"},
      {"résumé " + replacement + ".pdf", "résumé " + replacement + ".pdf"},
      {".env", ".env"},
      {"a/b.pdf", "a_b.pdf"},
      {"../../.bashrc", ".._.._.bashrc"},
      {"..\\..\\evil.exe", ".._.._evil.exe"},
      {"..", "fichier"},
      {".", "fichier"},
      {"...", "fichier"},
      {"/", "_"},
      {std::string{"a\0b", 3} + "\n\x1f\x7f" + "c", "a_b___c"},
      {"notes.txt:hidden", "notes.txt_hidden"},
      {"what? <why> \"now\" | *.pdf", "what_ _why_ _now_ _ _.pdf"},
      {"report.pdf. . ", "report.pdf"},
      {"con", "_con"},
      {"NUL.txt", "_NUL.txt"},
      {"com1.tar.gz", "_com1.tar.gz"},
      {"Lpt9", "_Lpt9"},
      {"console.txt", "console.txt"},
      {"com10", "com10"},
      {"COM0", "_COM0"},
      {"com\xC2\xB9.txt", "_com\xC2\xB9.txt"},  // COM with a superscript one
      {"LPT\xC2\xB3", "_LPT\xC2\xB3"},
      {"conin$", "_conin$"},
      {"CONOUT$.log", "_CONOUT$.log"},
      {"com\xC2\xB4", "com\xC2\xB4"},  // an acute accent is no digit
      // Controls that turn the text around are gone: "invoice" then U+202E "fdp.exe" reads as
      // "invoiceexe.pdf" on screen.
      {"invoice\xE2\x80\xAE" "fdp.exe", "invoicefdp.exe"},
      {"a\xE2\x81\xA6" "b\xE2\x81\xA9\xE2\x80\x8E" "c\xD8\x9C", "abc"},
      {"\xE2\x80\xAE", "fichier"},
      // Long names are cut between two characters, keeping the extension and room for a tag.
      {std::string(300, 'a') + ".pdf", std::string(225, 'a') + ".pdf"},
      {repeated("\xC3\xA9", 150) + ".txt", repeated("\xC3\xA9", 112) + ".txt"},
      {"a." + std::string(300, 'x'), "a." + std::string(227, 'x')},
      {std::string(229, 'b'), std::string(229, 'b')},
  };
  // The folder is only used lexically; no file system access is made.
  const fs::path folder = "/home/candidate/Downloads";
  for (const auto& c : cases) {
    const std::string safe = safe_file_name(c.name);
    EXPECT_EQ(safe, c.safe) << c.name;
    const fs::path path = folder / safe;
    // After lexical normalization the parent must still be the folder and the file name must be
    // unchanged. This shows no result climbs out of the folder or adds a subfolder.
    EXPECT_EQ(path.lexically_normal().parent_path(), folder) << c.name;
    EXPECT_EQ(path.filename(), safe) << c.name;
  }
}

TEST(DownloadDestination, EveryCandidateFitsTheFileSystem) {
  const fs::path folder = "/home/candidate/Downloads";
  // A 404-byte ASCII name and a 360-byte name of three-byte characters, both beyond the 255-byte
  // limit checked below.
  for (const std::string& name : {std::string(400, 'r') + ".pdf", repeated("\xE6\x97\xA5", 120)}) {
    std::size_t longest = 0;
    const auto taken = [&](const fs::path& path) {
      longest = std::max(longest, path.filename().string().size());
      return true;  // every candidate, so that all of them are made
    };
    // With every path reported taken, no candidate is free, so the result is empty. UINT64_MAX as
    // the seconds gives the longest possible tag, so even the longest candidate must stay within
    // 255 bytes.
    EXPECT_FALSE(download_destination(folder, name, UINT64_MAX, taken).has_value());
    EXPECT_LE(longest, 255u) << name;
    EXPECT_GE(longest, 250u) << name;
  }
}

TEST(DownloadDestination, NeverReplacesAFile) {
  const fs::path folder = "/home/candidate/Downloads";
  constexpr std::uint64_t seconds = 1700000000;
  struct Case {
    std::string name;
    std::set<std::string> taken;
    std::optional<std::string> chosen;
  };
  // Takes the plain name, the tagged name and every counted name from 2 through 1000. The last
  // case expects that no destination is chosen then.
  std::set<std::string> crowded = {"report.pdf", "report-1700000000.pdf"};
  for (int counter = 2; counter <= 1000; ++counter)
    crowded.insert("report-1700000000-" + std::to_string(counter) + ".pdf");
  const std::vector<Case> cases = {
      {"report.pdf", {}, "report.pdf"},
      {"report.pdf", {"report.pdf"}, "report-1700000000.pdf"},
      {"report.pdf", {"report.pdf", "report-1700000000.pdf"}, "report-1700000000-2.pdf"},
      {"report.pdf",
       {"report.pdf", "report-1700000000.pdf", "report-1700000000-2.pdf"},
       "report-1700000000-3.pdf"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar-1700000000.gz"},
      {"README", {"README"}, "README-1700000000"},
      {".env", {".env"}, "-1700000000.env"},
      // The suffix goes on the name as it is saved, not as the URL wrote it.
      {"a/b.pdf", {"a_b.pdf"}, "a_b-1700000000.pdf"},
      {"..", {}, "fichier"},
      {"report.pdf", crowded, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<fs::path> probed;
    const auto taken = [&](const fs::path& path) {
      probed.push_back(path);
      return c.taken.contains(path.filename().string());
    };
    const auto destination = download_destination(folder, c.name, seconds, taken);
    if (!c.chosen) {
      EXPECT_FALSE(destination.has_value());
      continue;
    }
    ASSERT_TRUE(destination.has_value());
    EXPECT_EQ(*destination, folder / *c.chosen);
    // The last path probed must be the one returned, so the destination is always checked before
    // it is handed back.
    EXPECT_EQ(probed.back(), *destination) << "the chosen path was not checked";
  }
}

// A folder of the test's own under the system's temporary folder.
class DownloadsFolderTest : public testing::Test {
 protected:
  // Members initialize in declaration order, so temp_ exists before folder_ reads its path.
  test::TempFolder temp_{"downloads-test"};
  const fs::path folder_ = temp_.path();
};

// A regular file, a directory and a symbolic link whose target does not exist all count as taken.
// Only an absent name is free.
TEST_F(DownloadsFolderTest, LinksCountAsTakenEvenWhenTheyLeadNowhere) {
#ifdef _WIN32
  // Neither the C++ library of this target nor Wine makes links (CreateSymbolicLinkW pretends
  // there, junctions fail).
  GTEST_SKIP() << "no symbolic links on this target under Wine";
#endif
  std::ofstream{folder_ / "report.pdf"} << "%PDF";
  fs::create_directory(folder_ / "sub");
  // The link's target is under a folder that is never created, so the link dangles.
  fs::create_symlink(folder_ / "outside" / "target", folder_ / "dangling.pdf");

  EXPECT_TRUE(download_path_taken(folder_ / "report.pdf"));
  EXPECT_TRUE(download_path_taken(folder_ / "sub"));
  EXPECT_TRUE(download_path_taken(folder_ / "dangling.pdf"));
  EXPECT_FALSE(download_path_taken(folder_ / "free.pdf"));

  const auto destination =
      download_destination(folder_, "dangling.pdf", 1700000000, download_path_taken);
  ASSERT_TRUE(destination.has_value());
  // The dangling link's name is taken, so the destination moves to the tagged name rather than
  // writing through the link.
  EXPECT_EQ(*destination, folder_ / "dangling-1700000000.pdf");
}

// The message goes in as a double-quoted literal with quotes, backslashes and newlines escaped,
// while the color is put in single quotes. Placeholders inside the message are not filled again,
// and the invalid byte "\xff" comes out as the message "…".
TEST(DownloadToast, MessageIsInsertedAsAStringLiteral) {
  const std::string script = "show({{MESSAGE}}, '{{COLOR}}', {{DURATION_MS}});";
  struct Case {
    std::string message;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"⬇ Téléchargement de report.pdf démarré…",
       "show(\"⬇ Téléchargement de report.pdf démarré…\", '#0b1020', 15000);"},
      {"✓ \"<img src=x onerror=alert(1)>\"\n\\ téléchargé",
       "show(\"✓ \\\"<img src=x onerror=alert(1)>\\\"\\n\\\\ téléchargé\", '#0b1020', "
       "15000);"},
      {"{{COLOR}} {{DURATION_MS}}.pdf",
       "show(\"{{COLOR}} {{DURATION_MS}}.pdf\", '#0b1020', 15000);"},
      {"\xff", "show(\"…\", '#0b1020', 15000);"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(download_toast_code(script, c.message, "#0b1020", 15000), c.code) << c.message;
}

// Runs the packaged notice script with real values, and checks that no "{{" remains and that each
// value appears in its quoted form.
TEST(DownloadToast, FillsEveryPlaceholderOfTheNoticeScript) {
  const std::string code = download_toast_code(vovodive::resources::download_toast_script,
                                               "✗ Le téléchargement a échoué. Réessayez.",
                                               "#7f1d1d", 8000);
  EXPECT_EQ(code.find("{{"), std::string::npos) << code;
  EXPECT_NE(code.find("\"✗ Le téléchargement a échoué. Réessayez.\""), std::string::npos);
  EXPECT_NE(code.find("'#7f1d1d'"), std::string::npos);
  EXPECT_NE(code.find("8000"), std::string::npos);
}

}  // namespace

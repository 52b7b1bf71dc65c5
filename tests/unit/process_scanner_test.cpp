// The forbidden-process scanner: name and signer recognition, the two page commands over a
// stand-in system, the loop's reports, and the process layer against a real process.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sys/processes.h"
#include "test_support.h"
#include "vovodive/process_scanner/cycle.h"
#include "vovodive/process_scanner/names.h"
#include "vovodive/process_scanner/scan.h"
#include "vovodive/process_scanner/signers.h"
#include "vovodive/process_scanner/telemetry.h"

namespace vovodive {
namespace {

using Names = std::vector<std::string>;
using sys::ProcessEntry;
using sys::ProcessSnapshot;

// ---- names ----------------------------------------------------------------------------------

TEST(ScannerNames, CandidateNamesFromPaths) {
  const struct {
    std::string path;
    Names names;
  } cases[] = {
      {"C:\\Program Files\\Zoom\\bin\\Zoom.exe", {"zoom"}},
      {"C:\\Tools\\Slack.app\\run.exe", {"slack", "run"}},
      {"/Applications/zoom.us.app", {"zoom.us", "zoom.us.app"}},
      {"  C:\\APPS\\Discord.EXE \t", {"discord"}},
      {"C:\\x\\.exe", {}},
      {"C:\\x\\setup.exe.exe", {"setup.exe"}},
      {"/a/.app/b.app/b", {"b"}},  // ".app" alone is no bundle; a stem equal to the name counts once
      {"///", {}},
      {"C:\\ΣΟΦΙΑ\\İx.exe", {"i̇x"}},  // full lower-casing: İ becomes two code points
#ifndef _WIN32
      // The Windows API's lower-casing knows no final sigma.
      {"/x/ΟΔΟΣ \t", {"οδος"}},  // white space ends a word for the final sigma like the end
#endif
  };
  // As the cases show, a bundle's stem comes before the file's own name, only one trailing .exe is
  // stripped, a name left empty is dropped, and a name already present is not added twice.
  for (const auto& c : cases) EXPECT_EQ(candidate_names(c.path), c.names) << c.path;
  // Both kinds of separator split, and the empty component between doubled slashes is dropped.
  EXPECT_EQ(split_path_components("c:\\a//b"), (Names{"c:", "a", "b"}));
}

TEST(ScannerNames, MatchesWholeWordsInTableOrder) {
  const struct {
    std::string path;
    std::optional<std::string> forbidden;
    std::optional<std::string> capture;
  } cases[] = {
      {"C:\\x\\ms-teams.exe", "teams", std::nullopt},  // earliest entry wins, not the longest
      {"C:\\x\\msteams.exe", "msteams", std::nullopt},
      {"C:\\x\\obs64.exe", "obs64", std::nullopt},
      {"/usr/bin/obs-ffmpeg-mux", "obs", std::nullopt},
      {"/x/whatsapp.root", "whatsapp", std::nullopt},
      {"C:\\x\\ZoomIt64.exe", std::nullopt, std::nullopt},
      {"C:\\Zoom\\launcher.exe", std::nullopt, std::nullopt},  // folders do not count
      {"C:\\x\\screenshot-tool.exe", std::nullopt, "screenshot"},
      {"C:\\x\\screenshots.exe", std::nullopt, std::nullopt},
      {"/Applications/QuickTime Player.app/Contents/MacOS/QuickTime Player", std::nullopt, "quicktime player"},
      {"/opt/Slack.app/bin/zoom", "slack", std::nullopt},  // the first candidate with a match decides
      {"/x/café-zoom", "zoom", std::nullopt},             // non-ASCII bytes separate words
  };
  for (const auto& c : cases) {
    // Only the image path is used for matching; the pid plays no part.
    const ProcessEntry entry{c.path, 10};
    EXPECT_EQ(forbidden_name_match(entry), c.forbidden) << c.path;
    EXPECT_EQ(capture_tool_match(entry), c.capture) << c.path;
  }
}

// ---- the process list -----------------------------------------------------------------------

TEST(ScannerProcessList, DoublesTheRoomWhileTheListFillsIt) {
  // The callback returns bytes written, 4 per id; a filled buffer may mean a cut list, so the room
  // doubles from 1024 until a call leaves space, up to 65536 ids. For 3000 running the rooms are
  // 1024, 2048 and 4096.
  for (const std::size_t running : {std::size_t{5}, std::size_t{1024}, std::size_t{3000}, std::size_t{70000}}) {
    std::vector<std::size_t> rooms;
    const auto ids = sys::list_process_ids([&](std::span<std::uint32_t> buffer) -> std::expected<std::size_t, std::string> {
      rooms.push_back(buffer.size());
      const std::size_t written = std::min(running, buffer.size());
      for (std::size_t i = 0; i < written; ++i) buffer[i] = static_cast<std::uint32_t>(i + 1);
      return written * 4;
    });
    ASSERT_TRUE(ids) << running;
    EXPECT_EQ(ids->size(), std::min<std::size_t>(running, 65536)) << running;
    EXPECT_EQ(rooms.front(), 1024u);
    EXPECT_EQ(rooms.back(), running < 1024 ? 1024u : std::min<std::size_t>(65536, std::bit_ceil(running + 1)));
  }
  // A failing call ends the listing with its message behind the EnumProcesses prefix.
  const auto failed = sys::list_process_ids(
      [](std::span<std::uint32_t>) -> std::expected<std::size_t, std::string> { return std::unexpected("Accès refusé. (0x80070005)"); });
  EXPECT_EQ(failed.error(), "EnumProcesses: Accès refusé. (0x80070005)");
}

TEST(ScannerProcessList, SkipsPseudoProcessesAndCountsUnreadableOnes) {
  // pids 0 and 4 are skipped without a read; a missing or empty path counts as unreadable and is
  // left out, so of 8, 9, 12 and 7 only 12 and 7 remain, in id order.
  const std::map<std::uint32_t, std::optional<std::string>> paths = {
      {7, "/usr/bin/zoom"}, {8, std::nullopt}, {9, ""}, {12, "/bin/sh"}};
  std::vector<std::uint32_t> asked;
  const auto read = [&](std::uint32_t pid) {
    asked.push_back(pid);
    return paths.at(pid);
  };
  const std::uint32_t ids[] = {0, 12, 4, 8, 9, 7};
  const auto snapshot = sys::collect_processes(ids, read);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{12, 8, 9, 7}));
  ASSERT_EQ(snapshot->entries.size(), 2u);
  EXPECT_EQ(snapshot->entries[0].pid, 12u);
  EXPECT_EQ(snapshot->entries[1].image_path, "/usr/bin/zoom");
  EXPECT_EQ(snapshot->unreadable, 2u);

  const std::uint32_t unreadable_only[] = {0, 8, 9};
  // When no readable process is left, the whole listing fails instead of returning an empty
  // snapshot.
  EXPECT_EQ(sys::collect_processes(unreadable_only, read).error(), "EnumProcesses: aucun processus lisible");
}

// A copy of a harmless program under a forbidden name, really running.
struct ScannerChildProcess : testing::Test {
#ifdef _WIN32
  static constexpr const char* FORBIDDEN_FILE = "zoom.exe";
#else
  static constexpr const char* FORBIDDEN_FILE = "zoom";
#endif
  // Members are built in declaration order: the folder exists before the program is copied into
  // it, and the copy exists before the child starts.
  test::TempFolder folder{"scanner-test"};
  std::filesystem::path program = copied(folder.path() / FORBIDDEN_FILE);
  test::ChildProcess child{program, {"600"}};

  // copy_file with default options fails on an existing target, so each fixture needs a fresh
  // folder.
  static std::filesystem::path copied(const std::filesystem::path& to) {
    std::filesystem::copy_file(test::idle_program(), to);
    return to;
  }
  // Until the child has replaced itself with the program, it still shows the test's image.
  std::optional<ProcessEntry> find_child() const {
    // Compares the files themselves, not the path text, so two spellings of one file still match;
    // an error counts as no match.
    const auto same_file = [this](const std::string& image) {
      std::error_code error;
      return std::filesystem::equivalent(image, program, error);
    };
    // Polls up to 2000 times at 5 ms, about 10 s, for the child to show the copied image.
    for (int attempt = 0; attempt < 2000; ++attempt) {
      const auto snapshot = sys::enumerate_processes();
      if (snapshot)
        for (const ProcessEntry& entry : snapshot->entries)
          if (entry.pid == child.pid() && same_file(entry.image_path)) return entry;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }
};

TEST_F(ScannerChildProcess, IsListedUnderItsImageAndEndsWhenTerminated) {
  ASSERT_TRUE(child.started());
  const auto entry = find_child();
  ASSERT_TRUE(entry);
  EXPECT_EQ(forbidden_name_match(*entry), "zoom");

  // After the first termination the process ends, so a second termination is expected to fail at
  // opening it.
  ASSERT_TRUE(sys::terminate_process(child.pid()));
  EXPECT_TRUE(child.wait_for_end()) << "the process ended on its own";
  const auto gone = sys::terminate_process(child.pid());
#ifdef _WIN32
  // Wine still opens and "terminates" a process that has ended and whose last handle is closed;
  // Windows refuses it.
  if (gone) GTEST_SKIP() << "Wine still terminated the ended process";
#endif
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().starts_with("OpenProcess(")) << gone.error();
}

// ---- signers --------------------------------------------------------------------------------

TEST(ScannerSigners, PatternsAndTrustedFolders) {
  // Patterns are searched inside the lower-cased signer name; when several fit, table order picks,
  // not where they appear.
  EXPECT_EQ(signer_pattern("zoom video communications, inc."), "zoom video communications");
  EXPECT_EQ(signer_pattern("anydesk teamviewer gmbh"), "teamviewer");  // table order, not position
  // A signer with no table entry gives no pattern.
  EXPECT_EQ(signer_pattern("loom inc"), std::nullopt);

  // Prefixes are lower-cased with trailing separators collapsed to one; the browser folder under
  // ProgramFiles is trusted only when that variable is set, while the system folder has a default
  // when SystemRoot is unset.
  const std::map<std::string, std::string> windows_env = {
      {"SystemRoot", "C:\\WINDOWS\\\\"}, {"ProgramFiles", "C:\\Program Files"}};
  EXPECT_EQ(trusted_prefixes([&](const char* name) -> std::optional<std::string> {
              const auto value = windows_env.find(name);
              if (value == windows_env.end()) return std::nullopt;
              return value->second;
            }),
            (TrustedPrefixes{"c:\\windows\\", "c:\\program files\\microsoft\\edge\\"}));
  EXPECT_EQ(trusted_prefixes([](const char*) { return std::nullopt; }), (TrustedPrefixes{"c:\\windows\\"}));
}

TEST(ScannerSigners, WithoutEmbeddedSignaturesThePassLabelsNoProcess) {
  const std::vector<ProcessEntry> processes = {{"/opt/anydesk/anydesk", 1}, {"/usr/bin/zoom", 2}};
  // Two processes give two empty labels.
  EXPECT_EQ(signer_labels(examine_processes(processes)), (std::vector<std::optional<std::string>>(2)));
}

struct ScannerSignerPass : testing::Test {
  // Signer name by path; operator[] makes a path missing from the map read as unsigned.
  std::map<std::string, std::optional<std::string>> signatures;
  // Every path whose signature was actually read, in order, so cache hits show as reads not added.
  std::vector<std::string> reads;
  // The fixture's clock, moved by hand in the tests.
  MonotonicTime now{};
  SignerCache cache;
  const TrustedPrefixes prefixes{"c:\\windows\\", "c:\\program files\\microsoft\\edge\\"};
  SignerSources sources{[this](const std::string& path) {
                          reads.push_back(path);
                          return signatures[path];
                        },
                        [this] { return now; }};

  // Expired cache entries are purged before each pass.
  std::vector<std::optional<std::string>> pass(const std::vector<ProcessEntry>& processes) {
    purge_signer_cache(cache, now);
    return signer_pass_map(examine_processes(processes), prefixes, cache, sources);
  }
};

TEST_F(ScannerSignerPass, LabelsBySignerAndSkipsTrustedFolders) {
  signatures = {{"C:\\Tools\\meet.exe", "Zoom Video Communications, Inc."},
                {"C:\\WINDOWS\\system32\\zoomish.exe", "Zoom Video Communications, Inc."},
                {"C:\\Program Files\\Microsoft\\Edge\\msedge.exe", "AnyDesk"},
                {"C:\\Tools\\editor.exe", "Some Vendor"}};
  const auto labels = pass({{"C:\\Tools\\meet.exe", 1},
                            {"C:\\WINDOWS\\system32\\zoomish.exe", 2},
                            {"C:\\Program Files\\Microsoft\\Edge\\msedge.exe", 3},
                            {"C:\\Tools\\editor.exe", 4}});
  // Only a signer that matches a pattern gives a label, prefixed authority:. Paths under a trusted
  // prefix, compared without regard to case, are never read, so only the two paths outside them
  // appear in reads.
  EXPECT_EQ(labels, (std::vector<std::optional<std::string>>{"authority:zoom video communications", std::nullopt,
                                                            std::nullopt, std::nullopt}));
  EXPECT_EQ(reads, (Names{"C:\\Tools\\meet.exe", "C:\\Tools\\editor.exe"}));
}

TEST_F(ScannerSignerPass, KeepsEachResultForTheCacheLifetime) {
  const std::vector<ProcessEntry> two_of_one = {{"C:\\Tools\\desk.exe", 1}, {"C:\\Tools\\desk.exe", 2}};
  // Two processes sharing one path cost a single read.
  pass(two_of_one);
  EXPECT_EQ(reads.size(), 1u);

  // Signed later under the same path: the unsigned answer holds until it is 300 s old.
  signatures["C:\\Tools\\desk.exe"] = "AnyDesk Software GmbH";
  // One second short of the lifetime, the cached unsigned answer is still used and nothing is
  // read.
  now += signer_cache_lifetime - std::chrono::seconds{1};
  EXPECT_EQ(pass(two_of_one), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
  EXPECT_EQ(reads.size(), 1u);

  // At exactly the lifetime the entry is purged, so the path is read again and both processes take
  // the new label.
  now += std::chrono::seconds{1};
  EXPECT_EQ(pass(two_of_one), (std::vector<std::optional<std::string>>{"authority:anydesk", "authority:anydesk"}));
  EXPECT_EQ(reads.size(), 2u);
}

// ---- the commands ---------------------------------------------------------------------------

// A stand-in system: a list of processes, signer labels by path, and terminations that end a
// process unless it refuses.
struct FakeSystem {
  // Processes every enumeration returns; a successful termination removes its pid.
  std::vector<ProcessEntry> running;
  // Label by path, returned by the signer pass for those paths only.
  std::map<std::string, std::string> labels;
  // pids whose termination fails with the given message; they stay running.
  std::map<std::uint32_t, std::string> refusals;
  // When set, enumerations fail with this message from the enumeration numbered
  // fail_from_enumeration on.
  std::optional<std::string> enumeration_error;
  int enumerations = 0;
  int signer_passes = 0;
  int fail_from_enumeration = 0;  // 0: never

  // Every successful snapshot reports 3 unreadable processes, whatever runs.
  ProcessSource source() {
    return ProcessSource{
        [this]() -> std::expected<ProcessSnapshot, std::string> {
          ++enumerations;
          if (enumeration_error && (fail_from_enumeration == 0 || enumerations >= fail_from_enumeration))
            return std::unexpected(*enumeration_error);
          return ProcessSnapshot{running, 3};
        },
        [this](std::span<const ExaminedProcess> processes) {
          ++signer_passes;
          std::vector<std::optional<std::string>> out;
          for (const auto& p : processes) {
            const std::string& path = p.entry.image_path;
            out.push_back(labels.contains(path) ? std::optional(labels[path]) : std::nullopt);
          }
          return out;
        },
        [this](std::uint32_t pid) -> std::expected<void, std::string> {
          if (refusals.contains(pid)) return std::unexpected(refusals[pid]);
          std::erase_if(running, [pid](const ProcessEntry& p) { return p.pid == pid; });
          return {};
        }};
  }
};

TEST(ScannerCommands, ListsNameMatchesFirstThenSignerLabels) {
  FakeSystem system;
  system.running = {{"/bin/sh", 1}, {"/opt/meet", 2}, {"/usr/bin/zoom", 3}, {"/opt/zoom-helper", 4}};
  system.labels = {{"/opt/meet", "authority:anydesk"}, {"/usr/bin/zoom", "authority:teamviewer"}};
  // Processes with neither a name match nor a signer label are left out; a name match takes
  // precedence over a signer label, and one signer pass covers the whole list.
  const auto apps = list_forbidden_apps(system.source());
  ASSERT_TRUE(apps);
  EXPECT_EQ(serialize_forbidden_apps(*apps).dump(),
            R"([{"pid":2,"name":"authority:anydesk"},{"pid":3,"name":"zoom"},{"pid":4,"name":"zoom"}])");
  EXPECT_EQ(system.signer_passes, 1);
}

TEST(ScannerCommands, CloseTerminatesListsAgainAndSortsNames) {
  FakeSystem system;
  system.running = {{"/usr/bin/zoom", 30}, {"/usr/bin/discord", 20}, {"/opt/zoom", 10}, {"/usr/bin/slack", 40}};
  system.refusals = {{40, "OpenProcess(40): Operation not permitted"}};
  testing::internal::CaptureStderr();
  // killed and remaining are sorted name lists with no repeats, so two processes under one name
  // give one entry; remaining comes from a second listing taken after the terminations.
  const auto result = close_forbidden_apps(system.source());
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(result);
  EXPECT_EQ(serialize_close_forbidden_apps_result(*result).dump(),
            R"({"killed":["discord","zoom"],"remaining":["slack"]})");
  EXPECT_EQ(system.enumerations, 2);
  // Each termination and each refusal is logged with its name and pid.
  EXPECT_NE(log.find("[lockdown] app interdite fermée: zoom (pid 30)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[lockdown] échec fermeture slack (pid 40): OpenProcess(40): Operation not permitted\n"),
            std::string::npos)
      << log;

  FakeSystem empty;
  empty.running = {{"/bin/sh", 1}};
  // With nothing forbidden the list is still taken twice.
  EXPECT_EQ(serialize_close_forbidden_apps_result(*close_forbidden_apps(empty.source())).dump(),
            R"({"killed":[],"remaining":[]})");
  EXPECT_EQ(empty.enumerations, 2);
}

TEST(ScannerCommands, EnumerationFailuresReachThePageUnchanged) {
  // A failure at listing 1 comes before any termination; at listing 2 the process has already been
  // terminated, and the error still replaces the result.
  for (const int failing_listing : {1, 2}) {
    FakeSystem system;
    system.running = {{"/usr/bin/zoom", 30}};
    system.enumeration_error = "EnumProcesses: aucun processus lisible";
    system.fail_from_enumeration = failing_listing;
    testing::internal::CaptureStderr();
    const auto result = close_forbidden_apps(system.source());
    // Captured only to keep the log out of the test output.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.error(), "EnumProcesses: aucun processus lisible");
    // The first listing's failure terminates nothing; the second's keeps what was done.
    EXPECT_EQ(system.running.empty(), failing_listing == 2);
  }
}

TEST(ScannerCommands, ScanReadsSignersOnlyWithoutANameMatch) {
  FakeSystem system;
  system.running = {{"/opt/meet", 1}, {"/usr/bin/slack", 2}, {"/x/SnippingTool.exe", 3}};
  system.labels = {{"/opt/meet", "authority:anydesk"}};
  // A name match makes the signer pass unnecessary; the capture tool is matched apart from the
  // forbidden name, and unreadable is the snapshot's count of 3.
  auto scan = scan_snapshot(system.source());
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->forbidden, "slack");
  EXPECT_EQ(scan->capture, "snippingtool");
  EXPECT_EQ(scan->unreadable, 3u);
  EXPECT_EQ(system.signer_passes, 0);

  // Removing the second process leaves no name match, so the signer pass runs and its label
  // becomes the forbidden name.
  system.running.erase(system.running.begin() + 1);
  scan = scan_snapshot(system.source());
  EXPECT_EQ(scan->forbidden, "authority:anydesk");
  EXPECT_EQ(system.signer_passes, 1);
}

// ---- the loop's reports ---------------------------------------------------------------------

TEST(ScannerLoop, NameChanges) {
  using Opt = std::optional<std::string>;
  // Only a difference is a change: a new name over an old one is NameChanged, not a clear followed
  // by a change.
  EXPECT_TRUE(std::holds_alternative<NameUnchanged>(name_change(Opt{}, Opt{})));
  EXPECT_EQ(std::get<NameChanged>(name_change(Opt{}, "zoom")).name, "zoom");
  EXPECT_TRUE(std::holds_alternative<NameCleared>(name_change("zoom", Opt{})));
  EXPECT_TRUE(std::holds_alternative<NameUnchanged>(name_change("zoom", "zoom")));
  EXPECT_EQ(std::get<NameChanged>(name_change("zoom", "slack")).name, "slack");
}

// Runs cycles as the loop does and records what reached the page, one text per report.
struct ScannerLoopRun : testing::Test {
  // Kept across cycles, like the loop's memory between scans.
  LoopMemory memory;
  // Whether the exam is on, read through outputs at each cycle.
  bool exam = false;
  Names reports;
  // Events are recorded as name then payload text, violations as the word violation, kind and
  // message.
  ScannerOutputs outputs{
      [this](std::string_view event, const shell::OrderedJson& payload) {
        reports.push_back(std::string(event) + " " + payload.dump());
      },
      [this](std::string_view kind, std::string_view message) {
        reports.push_back("violation " + std::string(kind) + " " + std::string(message));
      },
      [this] { return exam; }};

  // The reemit flag is process-wide; clearing it keeps one test's request from reaching another.
  void SetUp() override { scanner_reemit_request.store(false); }

  // Takes any pending reemit request before reporting, and returns only this cycle's reports.
  Names cycle(std::expected<ScanSnapshot, std::string> scan) {
    reports.clear();
    testing::internal::CaptureStderr();
    take_reemit_request(memory);
    report_scan(memory, scan, outputs);
    testing::internal::GetCapturedStderr();
    return reports;
  }
  static ScanSnapshot found(std::optional<std::string> forbidden, std::optional<std::string> capture = {}) {
    return ScanSnapshot{std::move(forbidden), std::move(capture), 0};
  }
};

TEST_F(ScannerLoopRun, ReportsForbiddenProcessesAsTheyComeAndGo) {
  const struct {
    std::expected<ScanSnapshot, std::string> scan;
    Names reports;
  } steps[] = {
      {found({}), {}},
      {found("zoom"), {R"(vovodive://forbidden-process {"process":"zoom"})"}},
      {found("zoom"), {}},
      {found("slack"), {R"(vovodive://forbidden-process {"process":"slack"})"}},  // no clear in between
      {std::unexpected("EnumProcesses: aucun processus lisible"),
       {R"(vovodive://scanner-error "EnumProcesses: aucun processus lisible")"}},
      {found({}), {"vovodive://forbidden-cleared null"}},  // compared with the scan before the failure
      {found({}), {}},
  };
  for (const auto& step : steps) EXPECT_EQ(cycle(step.scan), step.reports);
}

TEST_F(ScannerLoopRun, CaptureToolsCountOnlyWhenNewlyOpenDuringTheExam) {
  // A capture tool is a violation only during the exam, when first seen open or on the cycle after
  // a reemit request; it is forgotten once a scan no longer shows it.
  EXPECT_EQ(cycle(found({}, "snippingtool")), Names{});  // no exam: remembered, not reported
  exam = true;
  EXPECT_EQ(cycle(found({}, "snippingtool")), Names{});  // still open: not new
  scanner_reemit_request.store(true);                     // exam entry
  scanner_reemit_request.store(true);
  const Names violation = {"violation screen_capture_attempt outil de capture ouvert: snippingtool"};
  EXPECT_EQ(cycle(found({}, "snippingtool")), violation);
  EXPECT_EQ(cycle(found({}, "snippingtool")), Names{});  // two raises count once
  EXPECT_EQ(cycle(found({})), Names{});
  EXPECT_EQ(cycle(found({}, "snippingtool")), violation);  // closed and opened again
}

// A reemit request sends the current forbidden name again though it did not change, and taking the
// request clears the flag.
TEST_F(ScannerLoopRun, ReemitReportsTheCurrentForbiddenProcessAgain) {
  cycle(found("zoom"));
  scanner_reemit_request.store(true);
  EXPECT_EQ(cycle(found("zoom")), Names{R"(vovodive://forbidden-process {"process":"zoom"})"});
  EXPECT_FALSE(scanner_reemit_request.load());
}

// A good cycle sets status ok, its unreadable count and a fresh stamp; a failed one sets failed
// and zero but keeps the last good stamp.
TEST_F(ScannerLoopRun, TelemetryFollowsTheLastCycleAndLoopFailures) {
  cycle(ScanSnapshot{{}, {}, 7});
  EXPECT_EQ(scanner_status.load(), ScannerStatus::ok);
  EXPECT_EQ(unreadable_process_count.load(), 7u);
  const std::uint64_t scanned_at = last_scan_at_ms.load();
  EXPECT_GT(scanned_at, 0u);

  cycle(std::unexpected("EnumProcesses: x"));
  EXPECT_EQ(scanner_status.load(), ScannerStatus::failed);
  EXPECT_EQ(unreadable_process_count.load(), 0u);
  EXPECT_EQ(last_scan_at_ms.load(), scanned_at);

  cycle(ScanSnapshot{{}, {}, 2});
  using Kind = shell::runtime::Outcome::Kind;
  const struct {
    shell::runtime::Outcome outcome;
    Names reports;
    std::string log;
  } ends[] = {
      {{3, Kind::panicked, "boom \"x\""},
       {R"(vovodive://scanner-error "panic: task 3 panicked with message \"boom \\\"x\\\"\"")"},
       "[scanner] boucle paniquée: Outcome { task: 3, kind: Panicked, message: \"boom \\\"x\\\"\" } — respawn\n"},
      {{4, Kind::cancelled, ""},
       {R"(vovodive://scanner-error "panic: task 4 was cancelled")"},
       "[scanner] boucle paniquée: Outcome { task: 4, kind: Cancelled, message: \"\" } — respawn\n"},
      {{5, Kind::finished, ""}, {}, "[scanner] boucle terminée de façon inattendue — respawn\n"},
  };
  for (const auto& end : ends) {
    // Each case starts from the same healthy cells, so only its own effect is seen.
    scanner_status.store(ScannerStatus::ok);
    unreadable_process_count.store(2);
    reports.clear();
    testing::internal::CaptureStderr();
    report_loop_end(end.outcome, outputs);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), end.log);
    EXPECT_EQ(reports, end.reports);
    const bool failed = end.outcome.kind != Kind::finished;
    EXPECT_EQ(scanner_status.load(), failed ? ScannerStatus::failed : ScannerStatus::ok);
    EXPECT_EQ(unreadable_process_count.load(), failed ? 0u : 2u);
  }
}

}  // namespace
}  // namespace vovodive

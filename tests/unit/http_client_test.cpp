// The program's HTTP client against a real HTTPS server on loopback with the test authority:
// what counts as an answer, and which requests follow a redirect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "app_context/hosts.h"
#include "shell/runtime.h"
#include "util/http.h"
#include "vovodive/native_heartbeat/beat.h"
#include "vovodive/updater/update_verdict.h"

extern char** environ;

namespace vovodive {
namespace {

using namespace std::chrono_literals;

// Answers every request with the status and Location of its query (?status=307&location=...),
// records the paths it was asked for and lists them at /seen. ?stall=silent answers nothing;
// ?stall=after-head sends the head of a 200 and nothing after it.
constexpr const char* SERVER_SCRIPT = R"js(
import https from 'node:https';
import { readFileSync } from 'node:fs';
const seen = [];
const server = https.createServer({
  cert: readFileSync(process.env.TEST_CERT), key: readFileSync(process.env.TEST_KEY),
}, (req, res) => {
  const url = new URL(req.url, 'https://server.invalid');
  if (url.pathname === '/seen') return res.end(JSON.stringify(seen));
  seen.push(url.pathname);
  req.resume();
  req.on('end', () => {
    const stall = url.searchParams.get('stall');
    if (stall === 'silent') return;
    if (stall === 'after-head') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      return res.flushHeaders();
    }
    const location = url.searchParams.get('location');
    res.writeHead(Number(url.searchParams.get('status') ?? 200), location ? { Location: location } : {});
    res.end();
  });
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
// The test holds the other end: once it is gone, however it ended, so is the server.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
)js";

using Answer = std::expected<http::Response, http::Failure>;

// The tasks that the tests run to their end; plain functions, since g++ 12 mishandles values
// handed on from a coroutine lambda.
asio::awaitable<void> fetch(http::Request request, std::optional<Answer>* answer) {
  *answer = co_await http::fetch(std::move(request), 5s, http::BodyWanted::when_success);
}

asio::awaitable<void> beat(http::Request request, std::optional<BeatResult>* result) {
  *result = co_await send_heartbeat_request(std::move(request), 5s);
}

http::Request beat_request() {
  return heartbeat_request({"0f8e2a64-7c1d-4b3e-9a55-d2c6e1f0ab37", "AbCdEfGhIjKlMnOpQrStUvWxYz012345"}, true);
}

// One server for the whole suite, ended with it.
class LocalHttpsServer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    http::trust_test_authority(std::string{hosts::test_certificate_authority});
    const std::filesystem::path cert{std::string{hosts::test_trusted_certificate}};
    const std::string cert_env = "TEST_CERT=" + cert.string();
    const std::string key_env = "TEST_KEY=" + (cert.parent_path() / "server.key").string();
    std::vector<char*> env;
    for (char** entry = environ; *entry; ++entry) env.push_back(*entry);
    env.push_back(const_cast<char*>(cert_env.c_str()));
    env.push_back(const_cast<char*>(key_env.c_str()));
    env.push_back(nullptr);

    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const char* argv[] = {"node", "--input-type=module", "-e", SERVER_SCRIPT, nullptr};
    const int spawned = posix_spawnp(&pid_, "node", &actions, nullptr, const_cast<char**>(argv), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    server_input_ = in[1];
    ASSERT_EQ(spawned, 0) << "node could not be started";
    // The server says its port once it listens.
    FILE* stream = fdopen(out[0], "r");
    char line[32] = {};
    ASSERT_NE(fgets(line, sizeof line, stream), nullptr) << "the test server ended before listening";
    fclose(stream);
    origin_ = "https://127.0.0.1:" + std::string{line, std::strcspn(line, "\n")};
  }
  static void TearDownTestSuite() {
    if (server_input_ >= 0) close(server_input_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  static std::vector<std::string> paths_seen() {
    std::optional<Answer> answer;
    shell::runtime::block_on(fetch({"GET", origin_ + "/seen", {}, std::nullopt}, &answer));
    if (!answer || !*answer || !(*answer)->body) return {"(the server did not say)"};
    return nlohmann::json::parse(*(*answer)->body).get<std::vector<std::string>>();
  }

  static inline pid_t pid_ = 0;
  static inline int server_input_ = -1;
  static inline std::string origin_;
};

TEST_F(LocalHttpsServer, ARedirectIsTheAnswerToABeatAndTheTokenGoesNowhereElse) {
  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    http::Request request = beat_request();
    const std::string path = "/beat-" + std::to_string(status);
    request.url = origin_ + path + "?status=" + std::to_string(status) + "&location=" + origin_ + "/elsewhere";
    std::optional<BeatResult> result;
    shell::runtime::block_on(beat(std::move(request), &result));
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value()) << result->error();
    EXPECT_EQ(**result, status);
    EXPECT_EQ(loop_beat_log_line(*result), "[native-heartbeat] HTTP " + std::to_string(status));
    EXPECT_EQ(exit_beat_log_line(*result),
              "[native-heartbeat] battement de sortie: HTTP " + std::to_string(status));
  }
  EXPECT_EQ(paths_seen(), (std::vector<std::string>{"/beat-301", "/beat-302", "/beat-303", "/beat-307",
                                                    "/beat-308"}));
}

TEST_F(LocalHttpsServer, ARequestWithoutHeadersOfItsOwnFollowsTheRedirect) {
  std::optional<Answer> answer;
  shell::runtime::block_on(
      fetch({"GET", origin_ + "/moved?status=302&location=/latest?status=204", {}, std::nullopt}, &answer));
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->has_value()) << answer->error().message;
  EXPECT_EQ((*answer)->status, 204);
  const auto seen = paths_seen();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()),
            (std::vector<std::string>{"/moved", "/latest"}));
}

// A server that stalls, as the version check and the heartbeat meet it: once the head of a 200
// has come, the time-out leaves an answer without its body; before the head, nothing was answered
// (the rest of those lines is the library's text for its time-out). The time-out is the version
// check's own, well past the head even on a loaded machine.
TEST_F(LocalHttpsServer, ATimeOutAfterTheHeadLeavesAnAnswerWithoutItsBody) {
  using testing::Optional;
  using testing::StartsWith;
  constexpr auto TIMEOUT = 10s;
  const struct Case {
    const char* query;
    std::string version_check_line;
    testing::Matcher<std::optional<std::string>> loop_beat_line;
    std::string exit_beat_line;
  } cases[] = {
      {"?stall=after-head", "[updater] latest-version JSON invalide (fail-open): error decoding response body",
       testing::Eq(std::nullopt), "[native-heartbeat] battement de sortie: HTTP 200"},
      {"?stall=silent", "[updater] latest-version injoignable (fail-open): Operation timed out",
       Optional(StartsWith("[native-heartbeat] échec: send: Operation timed out")),
       "[native-heartbeat] battement de sortie échoué: send: Operation timed out"},
  };
  // All at once, so that the test waits for one time-out only.
  asio::io_context context;
  std::vector<std::future<Answer>> answers;
  std::vector<std::future<BeatResult>> beats;
  for (const Case& c : cases) {
    answers.push_back(asio::co_spawn(context,
                                     http::fetch({"GET", origin_ + "/latest-version" + c.query, {}, std::nullopt},
                                                 TIMEOUT, http::BodyWanted::when_success),
                                     asio::use_future));
    http::Request request = beat_request();
    request.url = origin_ + "/beat" + c.query;
    beats.push_back(asio::co_spawn(context, send_heartbeat_request(std::move(request), TIMEOUT), asio::use_future));
  }
  context.run();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.query);
    EXPECT_THAT(judge_latest_version(answers[i].get()).log_line, StartsWith(c.version_check_line));
    const BeatResult result = beats[i].get();
    EXPECT_THAT(loop_beat_log_line(result), c.loop_beat_line);
    EXPECT_THAT(exit_beat_log_line(result), StartsWith(c.exit_beat_line));
  }
}

}  // namespace
}  // namespace vovodive

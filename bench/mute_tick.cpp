// Mute net benchmark: the CPU that one minute of an exam costs the mute net (80 ticks, one every
// 750 ms) against a running PulseAudio server, and the server's own share. Two ways side by side:
// a fresh event loop, context and connection for every tick (one apartment per call, as the net
// ticked before and as every release still calls), and one connection kept for the minute (one
// apartment around all the ticks, as the net ticks now). They alternate inside every iteration,
// so that a change in the machine's load weighs on both.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "sys/audio.h"

namespace {

using vovodive::sys::AudioApartment;
using vovodive::sys::set_output_muted;

constexpr int TICKS_PER_MINUTE = 80;
constexpr auto SERVER_START_TIME = std::chrono::seconds(20);

std::runtime_error system_error(const std::string& step) {
  return std::runtime_error(step + ": " + std::generic_category().message(errno));
}

// A private server with one null sink as the default output and a socket in a folder of its own.
// The system kills it when the thread that started it ends, even by a signal; the destructor
// kills and reaps it and removes the folder.
struct SoundServer {
  std::filesystem::path folder;
  pid_t pid = 0;

  SoundServer() = default;
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;
  ~SoundServer() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Started, and PULSE_SERVER pointed at it, once a tick succeeds against it.
std::unique_ptr<SoundServer> start_sound_server() {
  auto server = std::make_unique<SoundServer>();
  std::string folder_template = (std::filesystem::temp_directory_path() / "vovodive-bench-sound-XXXXXX").string();
  if (::mkdtemp(folder_template.data()) == nullptr) throw system_error("mkdtemp");
  server->folder = folder_template;
  const std::string socket = (server->folder / "native").string();
  const std::string folder = server->folder.string();

  std::vector<std::string> arguments = {
      "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
      "-L", "module-null-sink sink_name=exam_speakers",
      "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"};
  std::vector<std::string> environment = {
      "PATH=/usr/bin:/bin", "HOME=" + folder, "XDG_RUNTIME_DIR=" + folder, "XDG_CONFIG_HOME=" + folder + "/config",
      "DBUS_SESSION_BUS_ADDRESS=disabled:"};
  const std::vector<char*> argv = pointers(arguments);
  const std::vector<char*> envp = pointers(environment);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw system_error("fork");
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);  // the benchmark ended before the line above
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvpe("pulseaudio", argv.data(), envp.data());
    ::_exit(127);
  }
  server->pid = pid;

  ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  const auto deadline = std::chrono::steady_clock::now() + SERVER_START_TIME;
  for (;;) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      server->pid = 0;
      throw std::runtime_error("pulseaudio ended at its start");
    }
    const AudioApartment apartment;
    const auto muted = set_output_muted(true);
    if (muted) return server;
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("pulseaudio did not answer in time: " + muted.error());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

double cpu_ms(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::expected<void, std::string> minute_with_a_connection_per_tick() {
  for (int i = 0; i < TICKS_PER_MINUTE; ++i) {
    const AudioApartment apartment;
    if (auto ticked = set_output_muted(true); !ticked) return ticked;
  }
  return {};
}

std::expected<void, std::string> minute_with_a_kept_connection() {
  const AudioApartment apartment;
  for (int i = 0; i < TICKS_PER_MINUTE; ++i)
    if (auto ticked = set_output_muted(true); !ticked) return ticked;
  return {};
}

// The CPU of the calling thread and of the server over one minute's ticks.
struct Spent {
  double net_ms = 0;
  double server_ms = 0;
};

std::unique_ptr<SoundServer> server;

void exam_minute(benchmark::State& state) {
  if (!server) {
    try {
      server = start_sound_server();
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  clockid_t server_clock{};
  if (::clock_getcpuclockid(server->pid, &server_clock) != 0) {
    state.SkipWithError("clock_getcpuclockid of the server");
    return;
  }
  Spent fresh;
  Spent kept;
  const auto measure = [&](Spent& spent, auto minute) {
    const double net_start = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
    const double server_start = cpu_ms(server_clock);
    auto ran = minute();
    spent.net_ms += cpu_ms(CLOCK_THREAD_CPUTIME_ID) - net_start;
    spent.server_ms += cpu_ms(server_clock) - server_start;
    return ran;
  };
  for (auto _ : state) {
    auto ran = measure(fresh, minute_with_a_connection_per_tick);
    if (ran) ran = measure(kept, minute_with_a_kept_connection);
    if (!ran) {
      state.SkipWithError(ran.error().c_str());
      return;
    }
  }
  const auto minutes = static_cast<double>(state.iterations());
  state.counters["fresh_net_cpu_ms"] = fresh.net_ms / minutes;
  state.counters["kept_net_cpu_ms"] = kept.net_ms / minutes;
  state.counters["net_ratio"] = kept.net_ms / fresh.net_ms;
  state.counters["fresh_server_cpu_ms"] = fresh.server_ms / minutes;
  state.counters["kept_server_cpu_ms"] = kept.server_ms / minutes;
  state.counters["server_ratio"] = kept.server_ms / fresh.server_ms;
}

BENCHMARK(exam_minute)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  server.reset();
  benchmark::Shutdown();
  return 0;
}

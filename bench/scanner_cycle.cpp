// Scanner cycle benchmark: the CPU time of one background scan against a bare walk of the
// processes' executable links, with 1,000 and 5,000 extra sleeping processes on the machine.
// The two alternate inside every iteration, so that a change in the machine's load weighs on
// both, and the ratio cycle / walk is reported beside their times.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "vovodive/process_scanner/scan.h"

namespace {

// Children asleep in /bin/sleep. Each one is killed by the system when the thread that started
// it ends, even by a signal, and the destructor kills and reaps them all.
struct SleepingProcesses {
  std::vector<pid_t> pids;

  SleepingProcesses() = default;
  SleepingProcesses(const SleepingProcesses&) = delete;
  SleepingProcesses& operator=(const SleepingProcesses&) = delete;
  ~SleepingProcesses() {
    for (const pid_t pid : pids)
      if (pid > 0) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids)
      if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
};

std::string link_target(const std::string& link) {
  char buffer[PATH_MAX];
  const ssize_t size = ::readlink(link.c_str(), buffer, sizeof buffer);
  return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
}

std::unique_ptr<SleepingProcesses> start_sleeping_processes(int count) {
  auto sleepers = std::make_unique<SleepingProcesses>();
  const pid_t parent = ::getpid();
  for (int i = 0; i < count; ++i) {
    const pid_t pid = ::fork();
    // The ones already started end with sleepers.
    if (pid < 0) throw std::runtime_error("fork: " + std::generic_category().message(errno));
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(1);  // the benchmark ended before the line above
      ::execl("/bin/sleep", "sleep", "infinity", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    sleepers->pids.push_back(pid);
  }
  // Until a child has replaced itself with sleep, it shows the benchmark's own image.
  const std::string sleep_image = std::filesystem::canonical("/bin/sleep").string();
  for (pid_t& pid : sleepers->pids)
    while (link_target("/proc/" + std::to_string(pid) + "/exe") != sleep_image) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = 0;  // reaped: its number may already serve another process
        throw std::runtime_error("a sleeping process ended at its start");
      }
      ::usleep(1000);
    }
  return sleepers;
}

// What any scan must do: list the processes and read where each one's executable lies.
std::vector<std::string> bare_walk() {
  std::vector<std::string> paths;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) throw std::runtime_error("opendir /proc");
  while (const dirent* entry = ::readdir(proc)) {
    const std::string_view name = entry->d_name;
    unsigned pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc{} || end != name.data() + name.size()) continue;
    std::string path = link_target("/proc/" + std::string(name) + "/exe");
    if (!path.empty()) paths.push_back(std::move(path));
  }
  ::closedir(proc);
  return paths;
}

double thread_cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The extra processes of the case being run, kept across the library's calls of it.
std::unique_ptr<SleepingProcesses> sleepers;

void cycle_against_bare_walk(benchmark::State& state) {
  const auto extra = static_cast<std::size_t>(state.range(0));
  if (!sleepers || sleepers->pids.size() != extra) {
    sleepers.reset();
    try {
      sleepers = start_sleeping_processes(static_cast<int>(extra));
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  double walk_ms = 0;
  double cycle_ms = 0;
  std::size_t processes = 0;
  for (auto _ : state) {
    const double start = thread_cpu_ms();
    const auto paths = bare_walk();
    const double walked = thread_cpu_ms();
    const auto scan = vovodive::scan_snapshot();
    const double scanned = thread_cpu_ms();
    if (!scan) {
      state.SkipWithError(scan.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(paths.data());
    walk_ms += walked - start;
    cycle_ms += scanned - walked;
    processes = paths.size();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["processes"] = static_cast<double>(processes);
  state.counters["walk_cpu_ms"] = walk_ms / iterations;
  state.counters["cycle_cpu_ms"] = cycle_ms / iterations;
  state.counters["ratio"] = cycle_ms / walk_ms;
}

BENCHMARK(cycle_against_bare_walk)->ArgName("extra_sleeping")->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  sleepers.reset();
  benchmark::Shutdown();
  return 0;
}

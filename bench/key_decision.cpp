// The keyboard hook's decision for one key event, beside an empty call of the same shape: the
// cost that the hook adds to every keystroke of the desktop, over the call that any hook makes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "sys/keyboard_hook.h"
#include "vovodive/exam_mode.h"
#include "vovodive/keyboard_rule.h"

namespace {

using namespace vovodive::sys;
using vovodive::ExamMode;
using vovodive::swallows_key;

struct KeyEvent {
  std::uintptr_t message;
  std::uint32_t virtual_key;
  std::uint32_t flags;
};

// A mix of what a hook sees: letters, swallowed keys, Alt combinations, key-ups.
constexpr std::array<KeyEvent, 8> EVENTS = {{
    {KEY_DOWN, 0x41, 0},
    {KEY_UP, 0x41, 0},
    {KEY_DOWN, VK_ESCAPE_KEY, 0},
    {SYS_KEY_DOWN, VK_TAB_KEY, ALT_DOWN},
    {SYS_KEY_DOWN, VK_F4_KEY, ALT_DOWN},
    {KEY_DOWN, VK_F1_KEY + 4, 0},
    {KEY_DOWN, VK_TAB_KEY, 0},
    {KEY_UP, VK_LEFT_WINDOWS, 0},
}};

// The same arguments and answer, no work; kept out of every optimisation across calls.
[[gnu::noipa]] bool empty_decision(int, std::uintptr_t, std::uint32_t, std::uint32_t, ExamMode) noexcept {
  return false;
}

template <auto Decide>
void run(benchmark::State& state) {
  const ExamMode mode = state.range(0) ? ExamMode::exam : ExamMode::setup;
  if (vovodive::exam_mode.load() != mode) (void)vovodive::switch_exam_mode(vovodive::exam_mode.load(), mode);
  std::size_t next = 0;
  for (auto _ : state) {
    const KeyEvent& event = EVENTS[next++ % EVENTS.size()];
    // The mode is read for every event, as the hook does.
    benchmark::DoNotOptimize(Decide(HOOK_ACTION, event.message, event.virtual_key, event.flags, vovodive::exam_mode.load()));
  }
}

void key_decision(benchmark::State& state) { run<swallows_key>(state); }
void empty_call(benchmark::State& state) { run<empty_decision>(state); }

BENCHMARK(empty_call)->ArgName("exam")->Arg(0)->Arg(1);
BENCHMARK(key_decision)->ArgName("exam")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

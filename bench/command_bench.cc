// Whole-process cost of `mirel dpi`, `mirel dpi 1600` and `mirel info`
// against the virtual mouse, each beside `mirel_floor`, a minimal C program
// that makes the same hidapi calls with the same 800-microsecond pauses. The
// two run in turns, pair by pair, so that a busy machine slows both alike;
// the ratio is the median of the pairs' ratios and shows what the tool adds
// on top of the least such a run can cost. One exchange inside the library
// and an empty process are printed for scale.
//
//   mirel_bench PATH-TO-VIRTUAL-MIREL [PAIRS]

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "performance.h"
#include "process.h"
#include "transport.h"
#include "virtual_mouse.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

struct Timed {
  double micros;
  mirel::testing::ProcessResult result;
};

Timed time_process(const std::string& program, const std::vector<std::string>& args,
                   const mirel::testing::EnvChanges& env) {
  const auto start = Clock::now();
  auto result = mirel::testing::run_process(program, args, env);
  return {Micros(Clock::now() - start).count(), std::move(result)};
}

double time_exchange(int runs) {
  virtual_mouse::reset();
  virtual_mouse::add_entry({"/dev/hidraw0", 0x1532, 0x008a, 0, virtual_mouse::SerialKind::Empty, ""});
  auto context = mirel::hid::HidContext::create();
  auto device = mirel::hid::Device::open(context->devices(), 0x1532, 0x008a);
  if (!device) std::exit(1);
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    auto dpi = mirel::hid::get_dpi(*device);
    samples.push_back(Micros(Clock::now() - start).count());
    if (!dpi) std::exit(1);
  }
  return median(samples);
}

// Runs `mirel ARGS` and `mirel_floor ARGS` in turns and prints their medians
// and the median ratio; a failing run of either ends the row with its error.
void compare(const std::string& mirel, const std::vector<std::string>& args,
             const mirel::testing::EnvChanges& env, int pairs) {
  std::string label = "mirel";
  for (const std::string& arg : args) label += " " + arg;
  std::vector<double> floor_times;
  std::vector<double> mirel_times;
  std::vector<double> ratios;
  for (int i = 0; i < pairs; ++i) {
    // Alternate which of the two goes first.
    Timed floor_run;
    Timed mirel_run;
    if (i % 2 == 0) {
      floor_run = time_process(MIREL_FLOOR_EXE, args, env);
      mirel_run = time_process(mirel, args, env);
    } else {
      mirel_run = time_process(mirel, args, env);
      floor_run = time_process(MIREL_FLOOR_EXE, args, env);
    }
    for (const Timed* run : {&floor_run, &mirel_run}) {
      if (run->result.status != 0) {
        fmt::print("{:<20} {} failed: {}", label, run == &floor_run ? "floor" : "mirel",
                   run->result.err.empty() ? "(no message)\n" : run->result.err);
        return;
      }
    }
    floor_times.push_back(floor_run.micros);
    mirel_times.push_back(mirel_run.micros);
    ratios.push_back(mirel_run.micros / floor_run.micros);
  }
  fmt::print("{:<20} {:>10.0f} {:>10.0f} {:>9.2f}x\n", label, median(floor_times),
             median(mirel_times), median(ratios));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: {} PATH-TO-VIRTUAL-MIREL [PAIRS]\n", argv[0]);
    return 2;
  }
  const std::string mirel = argv[1];
  const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;

  const auto directory = std::filesystem::temp_directory_path() / "mirel-bench";
  std::filesystem::create_directories(directory);
  const auto scenario = directory / "scenario";
  std::ofstream(scenario) << "device 1532:008a\n";
  std::filesystem::remove(directory / "scenario.state");
  std::filesystem::remove(directory / "scenario.sent");
  const mirel::testing::EnvChanges env = {{"MIREL_VIRTUAL_MOUSE", scenario.string()},
                                          {"MIREL_LOG", std::nullopt}};

  fmt::print("{} pairs each, run in turns; median times in microseconds; ratio = median of\n"
             "mirel / floor per pair (floor: a minimal C program making the same calls)\n\n",
             pairs);
  fmt::print("{:<20} {:>10}\n", "one exchange", fmt::format("{:.0f}", time_exchange(pairs * 5)));
  std::vector<double> empty;
  for (int i = 0; i < pairs; ++i) empty.push_back(time_process("/bin/true", {}, env).micros);
  fmt::print("{:<20} {:>10.0f}\n\n", "process /bin/true", median(empty));

  fmt::print("{:<20} {:>10} {:>10} {:>10}\n", "", "floor", "mirel", "ratio");
  compare(mirel, {"dpi"}, env, pairs);
  compare(mirel, {"dpi", "1600"}, env, pairs);
  compare(mirel, {"info"}, env, pairs);
  std::filesystem::remove_all(directory);
  return 0;
}

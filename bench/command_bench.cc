// Wall time of `mirel dpi` and `mirel dpi 1600` against the virtual mouse,
// whole process included, and of one exchange inside the library, each set
// beside the 800-microsecond response delay that the protocol imposes. The
// ratio shows what the tool adds on top of the wait it cannot avoid.
//
//   mirel_bench PATH-TO-VIRTUAL-MIREL [RUNS]

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "performance.h"
#include "process.h"
#include "transport.h"
#include "virtual_mouse.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr double kPauseMicros = 800.0;

struct Summary {
  double median;
  double mean;
  double best;
};

Summary summarise(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2],
          std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size()),
          samples.front()};
}

void print_row(const std::string& what, const Summary& s) {
  fmt::print("{:<28} {:>10.0f} {:>10.0f} {:>10.0f} {:>8.1f}x\n", what, s.median, s.mean, s.best,
             s.median / kPauseMicros);
}

Summary time_process(const std::string& mirel, const std::vector<std::string>& args,
                     const mirel::testing::EnvChanges& env, int runs) {
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const auto result = mirel::testing::run_process(mirel, args, env);
    samples.push_back(Micros(Clock::now() - start).count());
    if (result.status != 0) {
      fmt::print(stderr, "mirel failed: {}", result.err);
      std::exit(1);
    }
  }
  return summarise(samples);
}

Summary time_exchange(int runs) {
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
  return summarise(samples);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "usage: {} PATH-TO-VIRTUAL-MIREL [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string mirel = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 200;

  const auto directory = std::filesystem::temp_directory_path() / "mirel-bench";
  std::filesystem::create_directories(directory);
  const auto scenario = directory / "scenario";
  std::ofstream(scenario) << "device 1532:008a\n";
  std::filesystem::remove(directory / "scenario.state");
  std::filesystem::remove(directory / "scenario.sent");
  const mirel::testing::EnvChanges env = {{"MIREL_VIRTUAL_MOUSE", scenario.string()},
                                          {"MIREL_LOG", std::nullopt}};

  fmt::print("{} runs each; times in microseconds; ratio = median / 800 us response delay\n\n",
             runs);
  fmt::print("{:<28} {:>10} {:>10} {:>10} {:>9}\n", "", "median", "mean", "best", "ratio");
  print_row("one exchange (get_dpi)", time_exchange(runs * 5));
  // What starting any process costs here, for scale.
  print_row("process: /bin/true", time_process("/bin/true", {}, env, runs));
  print_row("process: mirel dpi", time_process(mirel, {"dpi"}, env, runs));
  print_row("process: mirel dpi 1600", time_process(mirel, {"dpi", "1600"}, env, runs));
  std::filesystem::remove_all(directory);
  return 0;
}

// Whole-process cost of `mirel dpi`, `mirel dpi 1600`, `mirel stages` and
// `mirel info` against the virtual mouse, each beside `mirel_floor`, a
// minimal C program that makes the same hidapi calls, takes the same lock on
// the device node and makes the same 800-microsecond pauses. The two run in
// turns, pair by pair, so that a busy machine slows both alike; the ratio is
// the median of the pairs' ratios and shows what the tool adds on top of the
// least such a run can cost. Wall times on a shared machine are noisy, so
// each row also shows the two figures that are not: the instructions
// executed from exec to exit (callgrind, when valgrind is installed) and the
// page faults. A row after them sets seven settings with one run of
// `mirel apply`, beside the same settings as seven runs of their own. One
// exchange inside the library and an empty process are printed for scale,
// then what a busy machine adds (BUSY other vendors' HID nodes, default 30;
// see busy_machine()), what a read of `battery --watch` costs and whether a
// long watch grows (watch_cost()), and last whether the start-up order
// (startup_order.h) is current.
//
//   mirel_bench PATH-TO-VIRTUAL-MIREL [PAIRS [BUSY]]
//   mirel_bench --startup-order PATH-TO-VIRTUAL-MIREL   prints the order

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "performance.h"
#include "process.h"
#include "startup_order.h"
#include "sysfs_tree.h"
#include "utf8.h"
#include "transport.h"
#include "virtual_mouse.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

template <typename Value>
Value median(std::vector<Value> samples) {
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

// The resource use of one run of `program`, from exec to exit, its standard
// streams on /dev/null. posix_spawn does not copy our pages first, so the
// figures are the program's own; nullopt when it could not be run.
std::optional<rusage> run_usage(const std::string& program, const std::vector<std::string>& args,
                                const mirel::testing::EnvChanges& env) {
  mirel::testing::ExecVectors exec(program, args, env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, program.c_str(), &actions, nullptr, exec.argv.data(), exec.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return usage;
}

// The page faults (minor and major) of one run of `program`.
std::optional<long> count_page_faults(const std::string& program,
                                      const std::vector<std::string>& args,
                                      const mirel::testing::EnvChanges& env) {
  const auto usage = run_usage(program, args, env);
  if (!usage) return std::nullopt;
  return usage->ru_minflt + usage->ru_majflt;
}

// The count that a run under callgrind reported; nullopt when it failed.
std::optional<std::uint64_t> collected_instructions(const mirel::testing::ProcessResult& result) {
  static constexpr std::string_view kCollected = "Collected : ";
  const std::size_t at = result.err.find(kCollected);
  if (result.status != 0 || at == std::string::npos) return std::nullopt;
  return std::strtoull(result.err.c_str() + at + kCollected.size(), nullptr, 10);
}

// The instructions one run of `program` executes, as callgrind counts them:
// the dynamic loader and everything up to exit included. nullopt when
// valgrind is missing or the run failed.
std::optional<std::uint64_t> count_instructions(const std::string& valgrind,
                                                const std::string& program,
                                                const std::vector<std::string>& args,
                                                const mirel::testing::EnvChanges& env) {
  std::vector<std::string> command = {"--tool=callgrind", "--callgrind-out-file=/dev/null",
                                      program};
  command.insert(command.end(), args.begin(), args.end());
  return collected_instructions(mirel::testing::run_process(valgrind, command, env));
}

double time_exchange(int runs) {
  virtual_mouse::reset();
  virtual_mouse::add_entry({"/dev/hidraw0", 0x1532, 0x008a, 0, virtual_mouse::SerialKind::Empty, ""});
  auto context = mirel::hid::HidContext::create(mirel::hid::kVendorId);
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

// A command's output without the line that shows mirel's version stamp, on
// which the floor prints a stand-in of the same length.
std::string without_stamp(const std::string& out) {
  if (out.rfind("mirel:", 0) != 0) return out;
  const std::size_t end = out.find('\n');
  return end == std::string::npos ? std::string() : out.substr(end + 1);
}

// The median of `runs` counts of the two programs, taken in turns; nullopt
// when a run of either failed.
template <typename Count, typename Value = typename std::invoke_result_t<Count, bool>::value_type>
std::optional<std::pair<Value, Value>> median_counts(int runs, const Count& count) {
  std::vector<Value> floor_counts;
  std::vector<Value> mirel_counts;
  for (int i = 0; i < runs; ++i) {
    const auto floor_count = count(true);
    const auto mirel_count = count(false);
    if (!floor_count || !mirel_count) return std::nullopt;
    floor_counts.push_back(*floor_count);
    mirel_counts.push_back(*mirel_count);
  }
  return std::pair{median(std::move(floor_counts)), median(std::move(mirel_counts))};
}

// Ends a row with the median instructions (under callgrind, when there is
// valgrind) and page faults of its two sides, which `instructions` and
// `faults` count for one side (true: the first) each call.
template <typename Instructions, typename Faults>
void print_counts(bool valgrind, int pairs, const Instructions& instructions, const Faults& faults) {
  if (valgrind) {
    const auto counts = median_counts(3, instructions);
    if (counts) {
      fmt::print(" {:>9} {:>9} {:>6.3f}x", counts->first, counts->second,
                 static_cast<double>(counts->second) / static_cast<double>(counts->first));
    } else {
      fmt::print(" {:>27}", "(callgrind failed)");
    }
  } else {
    fmt::print(" {:>27}", "(no valgrind)");
  }
  const auto fault_counts = median_counts(std::max(5, pairs / 10), faults);
  if (fault_counts) {
    fmt::print(" {:>6} {:>6}\n", fault_counts->first, fault_counts->second);
  } else {
    fmt::print(" {:>13}\n", "(failed)");
  }
}

// Runs `mirel ARGS` and `mirel_floor ARGS` in turns and prints their medians
// and the median ratio, then the instructions and page faults of each; a
// failing run of either ends the row with its error. The two must print the
// same (but for the stamp), or the floor does not do the same work.
void compare(const std::string& mirel, const std::vector<std::string>& args,
             const mirel::testing::EnvChanges& env, int pairs,
             const std::optional<std::string>& valgrind) {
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
    if (i == 0 && without_stamp(floor_run.result.out) != without_stamp(mirel_run.result.out)) {
      fmt::print("{:<20} the floor printed {} where mirel printed {}\n", label,
                 mirel::debug_quoted(floor_run.result.out),
                 mirel::debug_quoted(mirel_run.result.out));
      return;
    }
    floor_times.push_back(floor_run.micros);
    mirel_times.push_back(mirel_run.micros);
    ratios.push_back(mirel_run.micros / floor_run.micros);
  }
  fmt::print("{:<20} {:>8.0f} {:>8.0f} {:>6.3f}x", label, median(floor_times),
             median(mirel_times), median(ratios));

  const auto program = [&](bool floor) { return floor ? std::string(MIREL_FLOOR_EXE) : mirel; };
  print_counts(
      valgrind.has_value(), pairs,
      [&](bool floor) { return count_instructions(*valgrind, program(floor), args, env); },
      [&](bool floor) { return count_page_faults(program(floor), args, env); });
}

// The cost of finding the mouse among other vendors' HID devices: the
// virtual `mirel` reads a sysfs tree of the Viper Mini and `others` other
// nodes (MIREL_VIRTUAL_SYSFS), for `others` = 0, busy / 3 and busy; each
// row shows the median wall time and the instructions, and their ratio to
// the mouse alone. Where this runs as root, the real executable's `list`
// follows, on the same trees mounted over /sys in a private namespace.
void busy_machine(const std::string& mirel, const std::filesystem::path& directory, int busy,
                  int pairs, const std::optional<std::string>& valgrind) {
  const std::vector<int> counts = {0, busy / 3, busy};
  struct Tree {
    std::filesystem::path sys;
    mirel::testing::EnvChanges env;
  };
  std::vector<Tree> trees;
  for (int others : counts) {
    const auto place = directory / fmt::format("busy-{}", others);
    std::filesystem::create_directories(place);
    mirel::testing::write_sysfs_tree(place / "sys", mirel::testing::busy_machine(others));
    std::ofstream(place / "scenario")
        << fmt::format("device 1532:008a path=/dev/hidraw{}\n", others / 2);
    trees.push_back({place / "sys",
                     {{"MIREL_VIRTUAL_MOUSE", (place / "scenario").string()},
                      {"MIREL_VIRTUAL_SYSFS", (place / "sys").string()},
                      {"MIREL_LOG", std::nullopt}}});
  }

  fmt::print("\nbusy machine: the mouse among N other vendors' HID nodes\n");
  fmt::print("{:<24} {:>4} {:>8} {:>10} {:>12}\n", "", "N", "wall", "instr", "ratio to N=0");
  const auto row = [&](const std::string& label, int others, double wall,
                       std::optional<std::uint64_t> instructions, double wall_alone,
                       std::optional<std::uint64_t> instructions_alone) {
    fmt::print("{:<24} {:>4} {:>8.0f} {:>10} {:>5.3f}x", label, others, wall,
               instructions ? fmt::to_string(*instructions) : "-", wall / wall_alone);
    if (instructions && instructions_alone) {
      fmt::print(" {:>5.3f}x", static_cast<double>(*instructions) /
                                    static_cast<double>(*instructions_alone));
    }
    fmt::print("\n");
  };
  const auto measure = [&](const std::string& label, const auto& run, const auto& count) {
    double wall_alone = 0;
    std::optional<std::uint64_t> instructions_alone;
    for (std::size_t i = 0; i < trees.size(); ++i) {
      std::vector<double> walls;
      for (int pair = 0; pair < pairs; ++pair) {
        const Timed timed = run(trees[i]);
        if (timed.result.status != 0) {
          fmt::print("{:<24} {:>4} failed: {}", label, counts[i], timed.result.err);
          return;
        }
        walls.push_back(timed.micros);
      }
      const double wall = median(walls);
      const auto instructions = valgrind ? count(trees[i]) : std::nullopt;
      if (i == 0) {
        wall_alone = wall;
        instructions_alone = instructions;
      }
      row(label, counts[i], wall, instructions, wall_alone, instructions_alone);
    }
  };
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"dpi"}, {"info"}, {"list"}}) {
    measure(
        "mirel " + args.front(), [&](const Tree& tree) { return time_process(mirel, args, tree.env); },
        [&](const Tree& tree) { return count_instructions(*valgrind, mirel, args, tree.env); });
  }

  if (::geteuid() != 0 || !std::filesystem::exists("/usr/bin/unshare")) {
    fmt::print("{:<24} (needs root and unshare)\n", "real mirel list");
    return;
  }
  // hidapi's libudev refuses a /sys that is not sysfs unless told not to
  // check; the reader does not look.
  const auto in_namespace = [&](const Tree& tree, std::vector<std::string> command) {
    std::vector<std::string> words = {"--mount", "--propagation", "private", "/bin/sh", "-c",
                                      "mount --bind \"$1\" /sys || exit 125; shift; exec \"$@\"",
                                      "sh", tree.sys.string()};
    words.insert(words.end(), command.begin(), command.end());
    return words;
  };
  const mirel::testing::EnvChanges real_env = {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"},
                                               {"SYSTEMD_DEVICE_VERIFY_SYSFS", "0"},
                                               {"MIREL_LOG", std::nullopt}};
  measure(
      "real mirel list",
      [&](const Tree& tree) {
        return time_process("/usr/bin/unshare", in_namespace(tree, {MIREL_REAL_EXE, "list"}),
                            real_env);
      },
      [&](const Tree& tree) {
        return collected_instructions(mirel::testing::run_process(
            "/usr/bin/unshare",
            in_namespace(tree, {*valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                MIREL_REAL_EXE, "list"}),
            real_env));
      });
  fmt::print("(the real rows include unshare and the mount in their wall time)\n");
}

// The seven settings of the apply row, each as the words of its own run.
const std::vector<std::vector<std::string>> kSettings = {
    {"dpi", "1600"},
    {"poll", "500"},
    {"brightness", "logo", "128"},
    {"effect", "static", "ff8000"},
    {"stages", "--active", "2", "800", "1600"},
    {"threshold", "15"},
    {"idle", "300"},
};

// `mirel apply FILE` with the seven settings, one start-up and one opening
// of the mouse, beside the same settings as seven runs of their own, taken
// in turns like the rows above: the separate runs in the floor's columns
// (their sums), apply in mirel's.
void compare_apply(const std::string& mirel, const std::filesystem::path& file,
                   const mirel::testing::EnvChanges& env, int pairs,
                   const std::optional<std::string>& valgrind) {
  {
    std::ofstream out(file);
    for (const auto& setting : kSettings) {
      std::string line;
      for (const std::string& word : setting) line += (line.empty() ? "" : " ") + word;
      out << line << "\n";
    }
  }
  const std::string label = fmt::format("mirel apply ({})", kSettings.size());
  const std::vector<std::string> apply = {"apply", file.string()};
  // The separate runs' total, or nullopt when one failed.
  const auto separately = [&](const auto& measure) -> decltype(measure(apply)) {
    typename decltype(measure(apply))::value_type total{};
    for (const auto& setting : kSettings) {
      const auto one = measure(setting);
      if (!one) return std::nullopt;
      total += *one;
    }
    return total;
  };
  const auto timed = [&](const std::vector<std::string>& args) -> std::optional<double> {
    const Timed run = time_process(mirel, args, env);
    if (run.result.status != 0) {
      fmt::print("{:<20} mirel {} failed: {}", label, args.front(), run.result.err);
      return std::nullopt;
    }
    return run.micros;
  };
  std::vector<double> separate_times;
  std::vector<double> apply_times;
  std::vector<double> ratios;
  for (int i = 0; i < pairs; ++i) {
    std::optional<double> separate;
    std::optional<double> together;
    if (i % 2 == 0) {
      separate = separately(timed);
      together = timed(apply);
    } else {
      together = timed(apply);
      separate = separately(timed);
    }
    if (!separate || !together) return;
    separate_times.push_back(*separate);
    apply_times.push_back(*together);
    ratios.push_back(*together / *separate);
  }
  fmt::print("{:<20} {:>8.0f} {:>8.0f} {:>6.3f}x", label, median(separate_times), median(apply_times),
             median(ratios));
  print_counts(
      valgrind.has_value(), pairs,
      [&](bool separate) {
        const auto count = [&](const std::vector<std::string>& args) {
          return count_instructions(*valgrind, mirel, args, env);
        };
        return separate ? separately(count) : count(apply);
      },
      [&](bool separate) {
        const auto count = [&](const std::vector<std::string>& args) {
          return count_page_faults(mirel, args, env);
        };
        return separate ? separately(count) : count(apply);
      });
}

// Says whether the committed start-up order is the one that a profile of
// this build gives.
void check_startup_order(const std::string& mirel, const mirel::testing::EnvChanges& env,
                         const std::optional<std::string>& valgrind) {
  constexpr std::string_view kLabel = "start-up order";
  if (!MIREL_STARTUP_ORDER_USED) {
    fmt::print("\n{}: not used by this build (it needs GNU ld)\n", kLabel);
    return;
  }
  if (!valgrind) {
    fmt::print("\n{}: not checked (no valgrind)\n", kLabel);
    return;
  }
  const auto script = mirel::bench::startup_order_script(*valgrind, mirel, MIREL_REAL_EXE, env);
  if (!script) {
    fmt::print("\n{}: not checked (profiling failed)\n", kLabel);
    return;
  }
  std::ifstream in(MIREL_STARTUP_ORDER_FILE);
  const std::string committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fmt::print("\n{}: {}\n", kLabel,
             committed == *script ? "current"
                                  : "out of date; `scripts/dev order` writes it anew");
}

// `battery --watch`: what one read costs against a plain `mirel battery`,
// and whether a long watch grows. A watch of N reads is a scenario whose
// Nth start of hidapi sends the watch TERM once its read is done; the
// virtual build's pace makes the pauses between reads empty, so that the
// difference between N reads and one is N - 1 reads and nothing else.
void watch_cost(const std::string& mirel, const std::filesystem::path& directory, int pairs,
                const std::optional<std::string>& valgrind) {
  const auto scenario = directory / "watch";
  mirel::testing::EnvChanges env = {{"MIREL_VIRTUAL_MOUSE", scenario.string()},
                                    {"MIREL_LOG", std::nullopt},
                                    {"MIREL_VIRTUAL_WATCH_SECOND_MS", "0"}};
  const auto reads = [&](int n) {
    std::ofstream(scenario) << "device 1532:007b\nfrom-init " << n << "\nfault signal on=07:81 TERM\n";
  };
  // The plain run reads the same mouse without the signal that ends a watch.
  const auto plain_scenario = directory / "battery";
  std::ofstream(plain_scenario) << "device 1532:007b\n";
  mirel::testing::EnvChanges plain_env = env;
  plain_env["MIREL_VIRTUAL_MOUSE"] = plain_scenario.string();
  const std::vector<std::string> watch = {"battery", "--watch", "1"};
  constexpr int kMany = 101;

  fmt::print("\nbattery --watch: one read of the watch against a plain battery run\n");
  fmt::print("{:<30} {:>10} {:>12}\n", "", "wall", "instructions");
  std::vector<double> plain_times;
  std::vector<double> one_times;
  std::vector<double> many_times;
  for (int i = 0; i < std::max(5, pairs / 4); ++i) {
    reads(1);
    plain_times.push_back(time_process(mirel, {"battery"}, plain_env).micros);
    one_times.push_back(time_process(mirel, watch, env).micros);
    reads(kMany);
    many_times.push_back(time_process(mirel, watch, env).micros);
  }
  std::optional<std::uint64_t> plain_instructions;
  std::optional<std::uint64_t> one_instructions;
  std::optional<std::uint64_t> many_instructions;
  if (valgrind) {
    reads(1);
    plain_instructions = count_instructions(*valgrind, mirel, {"battery"}, plain_env);
    one_instructions = count_instructions(*valgrind, mirel, watch, env);
    reads(kMany);
    many_instructions = count_instructions(*valgrind, mirel, watch, env);
  }
  const auto instructions = [](std::optional<std::uint64_t> count) {
    return count ? fmt::format("{}", *count) : std::string("-");
  };
  fmt::print("{:<30} {:>10.0f} {:>12}\n", "mirel battery", median(plain_times), instructions(plain_instructions));
  fmt::print("{:<30} {:>10.0f} {:>12}\n", "a watch of 1 read", median(one_times), instructions(one_instructions));
  const double per_read = (median(many_times) - median(one_times)) / (kMany - 1);
  std::string per_read_instructions = "-";
  if (one_instructions && many_instructions && *many_instructions >= *one_instructions) {
    per_read_instructions = fmt::format("{}", (*many_instructions - *one_instructions) / (kMany - 1));
  }
  fmt::print("{:<30} {:>10.0f} {:>12}\n", "each further read", per_read, per_read_instructions);

  // The largest resident set after 10 reads and after 1000: a watch that
  // keeps something of each read shows it here.
  fmt::print("{:<30}", "max RSS (KiB) 10 / 1000 reads");
  for (const int n : {10, 1000}) {
    reads(n);
    const auto usage = run_usage(mirel, watch, env);
    if (usage) {
      fmt::print(" {:>8}", usage->ru_maxrss);
    } else {
      fmt::print(" {:>8}", "failed");
    }
  }
  fmt::print("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const bool order_only = argc > 1 && std::string_view(argv[1]) == "--startup-order";
  const int first = order_only ? 2 : 1;
  if (argc <= first) {
    fmt::print(stderr,
               "usage: {0} PATH-TO-VIRTUAL-MIREL [PAIRS [BUSY]]\n"
               "       {0} --startup-order PATH-TO-VIRTUAL-MIREL\n",
               argv[0]);
    return 2;
  }
  const std::string mirel = argv[first];
  const int pairs = argc > first + 1 ? std::max(1, std::atoi(argv[first + 1])) : 200;
  const int busy = argc > first + 2 ? std::max(3, std::atoi(argv[first + 2])) : 30;

  // One Viper Mini, as it is before anything has been written to it.
  const auto directory = std::filesystem::temp_directory_path() / "mirel-bench";
  const auto scenario = directory / "scenario";
  const auto fresh_mouse = [&] {
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    std::ofstream(scenario) << "device 1532:008a\n";
  };
  fresh_mouse();
  const mirel::testing::EnvChanges env = {{"MIREL_VIRTUAL_MOUSE", scenario.string()},
                                          {"MIREL_LOG", std::nullopt}};
  const std::optional<std::string> valgrind = mirel::testing::find_program("valgrind");

  if (order_only) {
    const auto script =
        valgrind ? mirel::bench::startup_order_script(*valgrind, mirel, MIREL_REAL_EXE, env)
                 : std::nullopt;
    std::filesystem::remove_all(directory);
    if (!script) {
      fmt::print(stderr, "{}: profiling with valgrind failed\n", argv[0]);
      return 1;
    }
    fmt::print("{}", *script);
    return 0;
  }

  fmt::print("{} pairs each, run in turns; median times in microseconds; ratio = median of\n"
             "mirel / floor per pair (floor: a minimal C program making the same calls);\n"
             "instructions from exec to exit as callgrind counts them (median of 3 each);\n"
             "page faults (minor and major) of each, median of {}\n\n",
             pairs, std::max(5, pairs / 10));
  fmt::print("{:<20} {:>10}\n", "one exchange", fmt::format("{:.0f}", time_exchange(pairs * 5)));
  std::vector<double> empty;
  for (int i = 0; i < pairs; ++i) empty.push_back(time_process("/bin/true", {}, env).micros);
  fmt::print("{:<20} {:>10.0f}\n\n", "process /bin/true", median(empty));

  fmt::print("{:<20} {:^24} {:^27} {:^13}\n", "", "wall time", "instructions", "page faults");
  fmt::print("{:<20} {:>8} {:>8} {:>7} {:>9} {:>9} {:>7} {:>6} {:>6}\n", "", "floor", "mirel",
             "ratio", "floor", "mirel", "ratio", "floor", "mirel");
  compare(mirel, {"dpi"}, env, pairs, valgrind);
  compare(mirel, {"dpi", "1600"}, env, pairs, valgrind);
  compare(mirel, {"stages"}, env, pairs, valgrind);
  compare(mirel, {"info"}, env, pairs, valgrind);
  {
    // A mouse with every setting of the file: a Basilisk V3 Pro.
    const auto every_setting = directory / "every-setting";
    std::ofstream(every_setting) << "device 1532:00aa\n";
    mirel::testing::EnvChanges apply_env = env;
    apply_env["MIREL_VIRTUAL_MOUSE"] = every_setting.string();
    fmt::print("\n{:<20} {:>8} {:>8}\n", "", "separate", "apply");
    compare_apply(mirel, directory / "settings", apply_env, pairs, valgrind);
  }
  busy_machine(mirel, directory, busy, std::max(5, pairs / 4), valgrind);
  watch_cost(mirel, directory, pairs, valgrind);
  // The profile is taken of a fresh mouse, as when the order was written.
  fresh_mouse();
  check_startup_order(mirel, env, valgrind);
  std::filesystem::remove_all(directory);
  return 0;
}

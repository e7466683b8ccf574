// Runs on one mouse take turns. Two loops of the tool run side by side on
// one virtual mouse, which like a real one holds a single answer for
// whoever asks next; each run must still read its own answers. And a mouse
// that another program holds is waited for a bounded time, then given up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "cli_fixture.h"
#include "virtual_mouse.h"

namespace mirel::cli {
namespace {

using mirel::testing::ProcessResult;

// Runs per loop: enough for the loops to meet many times.
constexpr int kRuns = 40;

class TakingTurns : public mirel::testing::CliTest {
 protected:
  // Runs two loops at once, the runs of each chosen by their number, and
  // checks every run of each with its loop's check.
  void side_by_side(const std::function<std::vector<std::string>(int)>& first,
                    const std::function<void(int, const ProcessResult&)>& check_first,
                    const std::function<std::vector<std::string>(int)>& second,
                    const std::function<void(int, const ProcessResult&)>& check_second) {
    std::vector<ProcessResult> first_runs(kRuns);
    std::vector<ProcessResult> second_runs(kRuns);
    std::thread other([&] {
      for (int i = 0; i < kRuns; ++i) second_runs[i] = mirel(second(i));
    });
    for (int i = 0; i < kRuns; ++i) first_runs[i] = mirel(first(i));
    other.join();
    for (int i = 0; i < kRuns; ++i) {
      SCOPED_TRACE(i);
      check_first(i, first_runs[i]);
      check_second(i, second_runs[i]);
    }
  }

  // The file standing in for the node of the device at `path`.
  std::string node(const std::string& path) const {
    virtual_mouse::set_node_directory(scenario_path_.string() + ".nodes");
    return virtual_mouse::node_file(path);
  }
};

// Lancehead Wireless 2018 (Receiver): logo and scroll zones, battery, idle.
constexpr const char* kLancehead =
    "device 1532:006f\n"
    "reply 0f:84 01 04 28\n"   // logo 40
    "reply 0f:84 01 01 c8\n";  // scroll 200

TEST_F(TakingTurns, EachReadShowsItsOwnZone) {
  scenario(kLancehead);
  side_by_side([](int) { return std::vector<std::string>{"brightness", "logo"}; },
               [](int, const ProcessResult& run) { expect_outcome(run, {"40\n", "", 0}); },
               [](int) { return std::vector<std::string>{"brightness", "scroll"}; },
               [](int, const ProcessResult& run) { expect_outcome(run, {"200\n", "", 0}); });
}

TEST_F(TakingTurns, EverySetSucceedsBesideReads) {
  scenario(kLancehead);
  const std::string head = std::string("mirel:    ") + MIREL_VERSION_STAMP +
                           "\nDevice:   Razer Lancehead Wireless 2018 (Receiver)\n"
                           "Firmware: v1.2\nSerial:   PM2134H12345678\nDPI:      ";
  const std::string tail =
      "Poll:     1000 Hz\n"
      "Brightness (Logo): 40\n"
      "Brightness (Scroll): 200\n"
      "Brightness (Left): 255\n"
      "Brightness (Right): 255\n"
      "Stages:   active=stage 1 [800x800, 1600x1600, 3200x3200]\n"
      "Battery:  80% (discharging), low at 15%\n"
      "Idle:     300 s\n";
  side_by_side(
      [](int i) { return std::vector<std::string>{"dpi", i % 2 == 0 ? "800" : "1600"}; },
      [](int i, const ProcessResult& run) {
        expect_outcome(run, {i % 2 == 0 ? "DPI set to 800\n" : "DPI set to 1600\n", "", 0});
      },
      [](int i) { return std::vector<std::string>{i % 2 == 0 ? "info" : "dpi"}; },
      [&](int i, const ProcessResult& run) {
        // Either value the other loop set, but whole and from this mouse.
        const bool high = run.out.find(i % 2 == 0 ? "DPI:      1600x1600" : "1600x1600") !=
                          std::string::npos;
        const std::string dpi = high ? "1600x1600\n" : "800x800\n";
        expect_outcome(run, {i % 2 == 0 ? head + dpi + tail : dpi, "", 0});
      });
}

// The test holds the first mouse's node as another program would. The run
// waits its bounded time, sends nothing, and does not turn to the second
// mouse instead.
TEST_F(TakingTurns, AMouseHeldElsewhereIsGivenUpAfterTheWait) {
  scenario("device 1532:0020 path=/dev/hidraw0\ndevice 1532:008a path=/dev/hidraw1\n");
  const std::string held = node("/dev/hidraw0");
  std::filesystem::create_directories(std::filesystem::path(held).parent_path());
  const int other = open(held.c_str(), O_RDONLY | O_CREAT, 0600);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);

  expect_run({"-vv", "poll"},
             {"",
              "[DEBUG mirel_hid::transport] opening Razer device 1532:0020 interface 0 path "
              "\"/dev/hidraw0\"\n"
              "[DEBUG mirel_hid::transport] waiting for another program to finish with "
              "\"/dev/hidraw0\"\n"
              "Error: another program is using the mouse; try again once it has finished\n",
              1});
  EXPECT_TRUE(sent().empty());

  close(other);
  expect_run({"poll"}, {"1000 Hz\n", "", 0});
}

}  // namespace
}  // namespace mirel::cli

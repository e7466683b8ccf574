// Standard streams that fail or are missing: writes to standard output that
// do not arrive end the run with an error, and a closed stream never lends
// its descriptor to the mouse.

#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace mirel::cli {
namespace {

using mirel::testing::ProcessInput;
using mirel::testing::Sink;
using mirel::testing::Sinks;

class StandardStreams : public mirel::testing::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    scenario("device 1532:008a\n");
  }
  // Runs with standard output and standard error connected to `out` and `err`.
  mirel::testing::ProcessResult run_into(const std::vector<std::string>& args, Sink out,
                                          Sink err = Sink::Captured,
                                          const mirel::testing::EnvChanges& env = {}) {
    return mirel(args, env, ProcessInput::empty(), Sinks{out, err});
  }
};

TEST_F(StandardStreams, OutputThatCannotBeWrittenIsAnError) {
  struct Case {
    std::vector<std::string> args;
    Sink out;
    std::string reason;
  };
  const Case cases[] = {
      {{"dpi"}, Sink::DeviceFull, "No space left on device"},
      {{"dpi", "1700"}, Sink::Closed, "Bad file descriptor"},
      {{"stages"}, Sink::BrokenPipe, "Broken pipe"},
      {{"poll"}, Sink::BrokenPipe, "Broken pipe"},
      {{"list"}, Sink::DeviceFull, "No space left on device"},
      {{"--help"}, Sink::DeviceFull, "No space left on device"},
      {{"help", "dpi"}, Sink::Closed, "Bad file descriptor"},
      {{"--version"}, Sink::BrokenPipe, "Broken pipe"},
  };
  for (const Case& c : cases) {
    const auto run = run_into(c.args, c.out);
    EXPECT_EQ(run.err, "Error: cannot write to standard output: " + c.reason + "\n")
        << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, 1) << ::testing::PrintToString(c.args);
  }
}

TEST_F(StandardStreams, SettingIsAppliedEvenWhenItsConfirmationIsLost) {
  EXPECT_EQ(run_into({"dpi", "1700"}, Sink::Closed).status, 1);
  const auto read = mirel({"dpi"});
  EXPECT_EQ(read.out, "1700x1700\n");
  EXPECT_EQ(read.status, 0);
}

// More than the C library buffers at once, so that the failure comes from
// inside a handler's print rather than from the final flush.
TEST_F(StandardStreams, FailureInTheMiddleOfLongOutput) {
  std::string machine;
  for (int i = 0; i < 200; ++i) {
    machine += "device 1532:008a path=/dev/hidraw" + std::to_string(i) + "\n";
  }
  scenario(machine);
  const auto run = run_into({"list"}, Sink::DeviceFull);
  EXPECT_EQ(run.err, "Error: cannot write to standard output: No space left on device\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(StandardStreams, ErrorsAlreadyReportedKeepTheirOwnReport) {
  scenario("device 1532:008a\nfault status 0x03\n");
  const auto run = run_into({"dpi"}, Sink::DeviceFull);
  EXPECT_EQ(run.err, "Error: device reported the command failed\n");
  EXPECT_EQ(run.status, 1);
  const auto usage = run_into({"dpi", "70000"}, Sink::DeviceFull);
  EXPECT_EQ(usage.status, 2);
}

TEST_F(StandardStreams, ClosedStandardErrorNeverReachesTheMouse) {
  const auto verbose = run_into({"-vvv", "dpi", "1600"}, Sink::Captured, Sink::Closed);
  EXPECT_EQ(verbose.out, "DPI set to 1600\n");
  EXPECT_EQ(verbose.status, 0);
  const auto traced = run_into({"poll"}, Sink::Captured, Sink::Closed, {{"MIREL_LOG", "trace"}});
  EXPECT_EQ(traced.out, "1000 Hz\n");
  EXPECT_EQ(traced.status, 0);
  EXPECT_EQ(sent().size(), 2u);
  EXPECT_EQ(output_reports(), "");
}

}  // namespace
}  // namespace mirel::cli

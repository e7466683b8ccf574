// The run as a whole: exit statuses, the error report, the hidapi context and
// the version line, seen from outside the process.

#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "cli_fixture.h"
#include "output/cli_error.h"
#include "run/out_of_memory.h"

namespace mirel::cli {
namespace {

TEST(ErrorReport, WithoutCause) {
  // With no causes the "Caused by:" heading and the blank line before it are left out.
  EXPECT_EQ(render_error_report({"device reported the command failed", {}}),
            "Error: device reported the command failed\n");
}

TEST(ErrorReport, MessageLinesAreNotIndented) {
  EXPECT_EQ(render_error_report({"first line.\nsecond line.", {}}),
            "Error: first line.\nsecond line.\n");
}

TEST(ErrorReport, OneCauseIsIndented) {
  // A single cause gets no number, and each of its lines is indented by four spaces.
  EXPECT_EQ(render_error_report({"failed to initialize hidapi", {"hidapi error: no udev\nat all"}}),
            "Error: failed to initialize hidapi\n"
            "\n"
            "Caused by:\n"
            "    hidapi error: no udev\n"
            "    at all\n");
}

TEST(ErrorReport, SeveralCausesAreNumbered) {
  // Numbering starts at 0 with the cause nearest to the message. A cause's further lines are
  // indented by seven spaces, the width of the number prefix, so that they line up with its text.
  EXPECT_EQ(render_error_report({"outer", {"middle", "inner\nsecond line", "last"}}),
            "Error: outer\n"
            "\n"
            "Caused by:\n"
            "    0: middle\n"
            "    1: inner\n"
            "       second line\n"
            "    2: last\n");
}

TEST(ErrorReport, LibraryHidErrorKeepsHidapisTextAsCause) {
  // The hidapi text appears twice on purpose: inside the message, and alone as the cause. A
  // disconnect has no such text to pass on, so its list of causes is empty.
  const CliError error = CliError::from(hid::Error::from_hid(
      hid::HidFailure::from_message("ioctl (GFEATURE): Broken pipe")));
  EXPECT_EQ(error.message, "HID I/O error: hidapi error: ioctl (GFEATURE): Broken pipe");
  EXPECT_EQ(error.causes, (std::vector<std::string>{"hidapi error: ioctl (GFEATURE): Broken pipe"}));
  EXPECT_TRUE(CliError::from(hid::Error::disconnected()).causes.empty());
}

// However short memory is, even too short for the exception that would
// report it, a failed allocation ends the run in the tool's own words.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIREL_UNDER_ASAN
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define MIREL_UNDER_ASAN
#endif

TEST(OutOfMemory, EndsTheRunWithStatusOne) {
#ifdef MIREL_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer refuses such an allocation before any handler runs";
#endif
  // The statement runs in a child process, so the installed handler and the exit do not touch the
  // other tests. Half of max_size() passes the length check in reserve(), which would otherwise
  // throw length_error, and is still far more than the allocator can give.
  EXPECT_EXIT(
      {
        end_when_out_of_memory();
        std::vector<char> too_much;
        too_much.reserve(too_much.max_size() / 2);
      },
      ::testing::ExitedWithCode(1), "^Error: out of memory\n$");
}

class Program : public mirel::testing::CliTest {};

TEST_F(Program, ReportsAFailedHidapiInitialisation) {
  // The rest of the line after fail-init is the reason that must appear as the cause. A supported
  // mouse is present, so a run that carried on would list it.
  scenario("fail-init udev_new failed\ndevice 1532:008a\n");
  const auto run = mirel({"list"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: failed to initialize hidapi\n\nCaused by:\n    hidapi error: udev_new failed\n");
  EXPECT_EQ(run.status, 1);
}

// hidapi lists nothing both when there is nothing and when it could not
// look; where it says why, that is no empty list.
TEST_F(Program, ReportsAnEnumerationThatFailed) {
  scenario("fail-enumerate Couldn't create udev context\ndevice 1532:008a\n");
  const std::string report =
      "Error: failed to initialize hidapi\n\nCaused by:\n"
      "    hidapi error: Couldn't create udev context\n";
  // A listing and a device command must both give the reason; dpi may not turn it into "no device
  // found".
  expect_run({"list"}, {"", report, 1});
  expect_run({"dpi"}, {"", report, 1});

  // Without a reason the failure cannot be told from an empty machine, so the mouse stays hidden
  // and the run ends normally with status 0.
  scenario("fail-enumerate\ndevice 1532:008a\n");  // no reason given
  expect_run({"list"}, {"No supported Razer devices found.\n", "", 0});
  scenario("");  // "No HID devices found in the system."
  expect_run({"list"}, {"No supported Razer devices found.\n", "", 0});
}

TEST_F(Program, ReportsAHidFailureWithItsCause) {
  // Here the device opens and the failure comes while reading the answer, so it is reported as an
  // I/O error and not as a failed initialisation.
  scenario("device 1532:008a\nfault read-fails ioctl (GFEATURE): Broken pipe\n");
  const auto run = mirel({"dpi"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Error: HID I/O error: hidapi error: ioctl (GFEATURE): Broken pipe\n"
            "\n"
            "Caused by:\n"
            "    hidapi error: ioctl (GFEATURE): Broken pipe\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(Program, PrintsTheVersionStamp) {
  const auto run = mirel({"--version"});
  // The pattern checks the form of the stamp: seven hex digits, twelve hex digits and a build time
  // with a zero UTC offset. The comparison below then ties the output to the value this build was
  // given, which alone would accept a malformed stamp.
  EXPECT_TRUE(std::regex_match(
      run.out, std::regex("mirel [0-9a-f]{7} \\([0-9a-f]{12}, built "
                          "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\+00:00\\)\n")))
      << run.out;
  EXPECT_EQ(run.out, std::string("mirel ") + MIREL_VERSION_STAMP + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST_F(Program, ParserOutcomesUseTheirStreamsAndStatuses) {
  struct Case {
    std::vector<std::string> args;
    bool to_stdout;
    int status;
  };
  // Help that was asked for goes to standard output with status 0. A missing command, a missing
  // subcommand as after "effect" or "udev", and a bare flag all count as usage errors with status
  // 2. --version is accepted on its own but not after a command.
  const Case cases[] = {
      {{"--help"}, true, 0},
      {{"help", "dpi"}, true, 0},
      {{}, false, 2},
      {{"effect"}, false, 2},
      {{"udev"}, false, 2},
      {{"-v"}, false, 2},
      {{"dpi", "65536"}, false, 2},
      {{"dpi", "--version"}, false, 2},
      {{"dpx"}, false, 2},
  };
  for (const Case& c : cases) {
    const auto run = mirel(c.args);
    EXPECT_EQ(run.status, c.status) << ::testing::PrintToString(c.args);
    // Together with the next line this demands that exactly one of the two streams has text.
    EXPECT_EQ(run.out.empty(), !c.to_stdout) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.err.empty(), c.to_stdout) << ::testing::PrintToString(c.args);
  }
  EXPECT_TRUE(sent().empty());
}

TEST_F(Program, UsageErrorsNameTheWordAndShowTheUsageLine) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Parser errors start with a lower-case "error:", while errors from a running command start with
  // "Error:". The usage line is that of the innermost command, so "udev show" is named in full.
  const Case cases[] = {
      {{"dpi", "65536"},
       "error: invalid value \"65536\" for '[DPI]': number too large to fit in target type\n\n"
       "Usage: mirel dpi [OPTIONS] [DPI]\n\nFor more information, try '--help'.\n"},
      {{"udev", "show", "--yes"},
       "error: unexpected argument \"--yes\" found\n\n"
       "Usage: mirel udev show [OPTIONS]\n\nFor more information, try '--help'.\n"},
      {{"effect", "breath-dual", "ff0000"},
       "error: the following required arguments were not provided:\n  <COLOR2>\n\n"
       "Usage: mirel effect breath-dual [OPTIONS] <COLOR1> <COLOR2> [ZONE]\n\n"
       "For more information, try '--help'.\n"},
  };
  for (const Case& c : cases) {
    const auto run = mirel(c.args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 2);
  }
}

TEST_F(Program, HelpGoesToStdoutAndBareCommandsToStderr) {
  const auto help = mirel({"help", "dpi"});
  EXPECT_EQ(help.out,
            "Read or set the DPI. With no value, reads\n"
            "\n"
            "Usage: mirel dpi [OPTIONS] [DPI]\n"
            "\n"
            "Arguments:\n"
            "  [DPI]                   Single value applied to both axes\n"
            "\n"
            "Options:\n"
            "  -v, --verbose...        Increase log verbosity. -v = info, -vv = debug, -vvv = trace\n"
            "  -d, --device <VID:PID>  Target a specific device as `VID:PID` in hex (e.g. "
            "`1532:00a3`). Default: first supported\n"
            "      --json              Print the result as one JSON document on one line\n"
            "  -h, --help              Print help\n");
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.status, 0);
  // Both ways to ask for help must give the same text, byte for byte.
  EXPECT_EQ(mirel({"dpi", "--help"}).out, help.out);

  const auto bare = mirel({});
  EXPECT_EQ(bare.out, "");
  // Running without a command prints the full help text, but to standard error and with status 2,
  // so that a script does not take it for success.
  EXPECT_EQ(bare.err, mirel({"--help"}).out);
  EXPECT_EQ(bare.status, 2);
}

TEST_F(Program, UdevNeverTouchesHidapiOrTheDeviceText) {
  // Any use of hidapi would make this run fail with the text given here.
  scenario("fail-init must not be reached\n");
  // The malformed device text makes list fail, but udev needs no device and must ignore it. The
  // -vv shows in addition that no log record appears on standard error.
  const auto run = mirel({"--device", "nonsense", "-vv", "udev", "show"});
#ifdef __linux__
  // Only the end of the output is compared, so the test does not depend on the text printed before
  // the installation state.
  EXPECT_TRUE(run.out.ends_with("\nInstalled: no\n")) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
#else
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: udev rules apply only on Linux\n");
  EXPECT_EQ(run.status, 1);
#endif
}

}  // namespace
}  // namespace mirel::cli

// Which mouse a command talks to, and how opening failures read.

#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace mirel::cli {
namespace {

// Each test describes virtual mice in a scenario text, runs the command-line program against them,
// and compares its output, error text and exit status. The scenario has to be written before a
// run, because it decides which mice exist, at which paths, and which openings or sends fail.
// Where the printed setting cannot tell which mouse was used, the tests read the -vv debug line
// that names the opened path, and sent() shows whether a write went out.
class Selection : public mirel::testing::CliTest {};

// Two cases below expect this text when the node refuses to open. A permission failure after
// opening reads differently: one line, "device" instead of "node".
constexpr const char* kPermissionAdvice =
    "Error: permission denied opening Razer HID node.\n"
    "Run `mirel udev install` to grant the local user access, or run with sudo.\n";

TEST_F(Selection, OpeningFailuresAsTheUserReadsThem) {
  struct Case {
    const char* scenario;
    std::vector<std::string> args;
    std::string err;
  };
  // Support is checked apart from presence: 1532:0fff is attached yet "not yet supported", while
  // 1532:00a3 is known but absent, so "not found". With no --device and no mouse, the message
  // shows product 0000. Of the refused openings, only the "Permission denied" one becomes advice;
  // the other keeps hidapi's text and its cause.
  const Case cases[] = {
      {"", {"dpi"}, "Error: no Razer device with VID:PID 1532:0000 found on this system\n"},
      {"device 1532:0fff\n",
       {"--device", "1532:0fff", "dpi"},
       "Error: device 1532:0fff is not yet supported by mirel-hid\n"},
      {"", {"--device", "1532:ffff", "poll"},
       "Error: device 1532:ffff is not yet supported by mirel-hid\n"},
      {"device 1532:008a\n",
       {"--device", "1532:00a3", "stages"},
       "Error: no Razer device with VID:PID 1532:00a3 found on this system\n"},
      {"device 1532:008a\n", {"-d", "1532", "dpi"}, "Error: invalid argument: expected VID:PID\n"},
      {"device 1532:008a\n",
       {"--device=1532:zz", "dpi"},
       "Error: invalid argument: expected hex VID:PID\n"},
      {"device 1532:008a path=/dev/hidraw0\n"
       "refuse-open /dev/hidraw0 Failed to open a device with path '/dev/hidraw0': Permission "
       "denied\n",
       {"dpi"},
       kPermissionAdvice},
      {"device 1532:008a path=/dev/hidraw0\n"
       "refuse-open /dev/hidraw0 Failed to open a device with path '/dev/hidraw0': Permission "
       "denied\n",
       {"-d", "1532:008a", "dpi", "800"},
       kPermissionAdvice},
      {"device 1532:008a path=/dev/hidraw0\n"
       "refuse-open /dev/hidraw0 hid_open_path: Input/output error\n",
       {"dpi"},
       "Error: HID I/O error: hidapi error: hid_open_path: Input/output error\n\nCaused by:\n"
       "    hidapi error: hid_open_path: Input/output error\n"},
  };
  for (const Case& c : cases) {
    scenario(c.scenario);
    const auto run = mirel(c.args);
    EXPECT_EQ(run.out, "") << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.err, c.err) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, 1);
  }
  // None of these failures may come after a command has already gone out to a mouse.
  EXPECT_TRUE(sent().empty());
}

TEST_F(Selection, PermissionFailureAfterOpeningKeepsTheLibraryWording) {
  // Here the node opens and the send fails, so the permission text comes by another route than a
  // refused opening.
  scenario("device 1532:008a\nfault send-fails ioctl (SFEATURE): Permission denied\n");
  const auto run = mirel({"dpi"});
  EXPECT_EQ(run.err,
            "Error: permission denied opening Razer HID device. Run `mirel udev install` to grant "
            "the local user access on Linux, or run with sudo\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(Selection, FirstSupportedMouseInCatalogueOrder) {
  // The list order is the reverse of the expected choice, so taking the first attached mouse would
  // open hidraw0 and fail the test.
  scenario(
      "device 1532:008a path=/dev/hidraw0\n"
      "device 1532:0064 path=/dev/hidraw1\n");  // Basilisk, row 8: comes first
  const auto run = mirel({"-vv", "dpi"});
  EXPECT_EQ(run.err,
            "[DEBUG mirel_hid::transport] opening Razer device 1532:0064 interface 0 path "
            "\"/dev/hidraw1\"\n");
  EXPECT_EQ(run.status, 0);

  // The option also works after the subcommand, and it overrides the catalogue order that the run
  // above follows.
  const auto named = mirel({"-vv", "dpi", "--device", "1532:008a"});
  EXPECT_EQ(named.err,
            "[DEBUG mirel_hid::transport] opening Razer device 1532:008a interface 0 path "
            "\"/dev/hidraw0\"\n");
}

TEST_F(Selection, AnEarlierMouseThatCannotBeOpenedIsPassedOverSilently) {
  scenario(
      "device 1532:008a path=/dev/hidraw0\n"
      "device 1532:0064 path=/dev/hidraw1\n"
      "refuse-open /dev/hidraw1 Failed to open a device with path '/dev/hidraw1': Permission "
      "denied\n");
  // A refused opening is reported only when no other mouse can be used: with 1532:008a still
  // available, the run succeeds and prints no advice.
  const auto run = mirel({"dpi", "1600"});
  EXPECT_EQ(run.out, "DPI set to 1600\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(sent().size(), 1u);
}

// Two mice of one model tell apart only by their paths in the device list.
TEST_F(Selection, DevicePathPicksOneOfTwoIdenticalMice) {
  // Each path answers with its own DPI so that the output identifies the mouse: 03 20 is 0x0320 =
  // 800, and 06 40 is 0x0640 = 1600.
  scenario(
      "device 1532:008a path=/dev/hidraw3 serial=PM1\n"
      "device 1532:008a path=/dev/hidraw5 serial=PM2\n"
      "reply path=/dev/hidraw3 04:85 01 03 20 03 20\n"
      "reply path=/dev/hidraw5 04:85 01 06 40 06 40\n");
  expect_run({"-vv", "--device", "/dev/hidraw5", "dpi"},
             {"1600x1600\n",
              "[DEBUG mirel_hid::transport] opening Razer device 1532:008a interface 0 path "
              "\"/dev/hidraw5\"\n",
              0});
  expect_run({"dpi", "-d", "/dev/hidraw3"}, {"800x800\n", "", 0});
  // The model alone fits both mice, and the one at hidraw3, listed first, answers.
  expect_run({"--device", "1532:008a", "dpi"}, {"800x800\n", "", 0});
  // A write reaches the chosen mouse alone.
  expect_run({"--device=/dev/hidraw5", "dpi", "2000"}, {"DPI set to 2000\n", "", 0});
  // What was written outlasts the run and replaces the scripted 1600 on hidraw5, while hidraw3
  // must still answer 800.
  expect_run({"--device", "/dev/hidraw5", "dpi"}, {"2000x2000\n", "", 0});
  expect_run({"--device", "/dev/hidraw3", "dpi"}, {"800x800\n", "", 0});
}

TEST_F(Selection, DevicePathThatIsNoSupportedMouseIsNotFound) {
  scenario(
      "device 1532:008a path=/dev/hidraw0\n"
      "device 1532:008a iface=1 path=/dev/hidraw1\n"  // another interface of the mouse
      "device 1532:0fff path=/dev/hidraw2\n"          // a model not supported
      "device 046d:c52b path=/dev/hidraw4\n");        // another vendor's
  struct Case {
    std::string path;
    std::string err;
  };
  // The path is matched whole, so a trailing newline makes /dev/hidraw0 a different, unknown path.
  // The message escapes what it quotes: a backslash is doubled and a newline appears as \n.
  // "DevSrvsID:4294969000" holds a colon but is still taken as a path, not as a malformed VID:PID.
  const Case cases[] = {
      {"/dev/hidraw9", "Error: no supported Razer mouse at path \"/dev/hidraw9\" found on this system\n"},
      {"/dev/hidraw1", "Error: no supported Razer mouse at path \"/dev/hidraw1\" found on this system\n"},
      {"/dev/hidraw2", "Error: no supported Razer mouse at path \"/dev/hidraw2\" found on this system\n"},
      {"/dev/hidraw4", "Error: no supported Razer mouse at path \"/dev/hidraw4\" found on this system\n"},
      {"\\\\?\\HID#VID_1532", "Error: no supported Razer mouse at path \"\\\\\\\\?\\\\HID#VID_1532\" found on this system\n"},
      {"DevSrvsID:4294969000", "Error: no supported Razer mouse at path \"DevSrvsID:4294969000\" found on this system\n"},
      {"/dev/hidraw0\n", "Error: no supported Razer mouse at path \"/dev/hidraw0\\n\" found on this system\n"},
  };
  for (const Case& c : cases) {
    expect_run({"--device", c.path, "info"}, {"", c.err, 1});
  }
  EXPECT_TRUE(sent().empty());
  // `list` lists every mouse whatever the path names.
  expect_run({"--device", "/dev/hidraw9", "list"}, {"Razer Viper Mini (1532:008a) iface=0 serial=\n", "", 0});
}

}  // namespace
}  // namespace mirel::cli

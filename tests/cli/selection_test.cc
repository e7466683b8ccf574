// Which mouse a command talks to, and how opening failures read.

#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace mirel::cli {
namespace {

class Selection : public mirel::testing::CliTest {};

constexpr const char* kPermissionAdvice =
    "Error: permission denied opening Razer HID node.\n"
    "Run `mirel udev install` to grant the local user access, or run with sudo.\n";

TEST_F(Selection, OpeningFailuresAsTheUserReadsThem) {
  struct Case {
    const char* scenario;
    std::vector<std::string> args;
    std::string err;
  };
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
  EXPECT_TRUE(sent().empty());
}

TEST_F(Selection, PermissionFailureAfterOpeningKeepsTheLibraryWording) {
  scenario("device 1532:008a\nfault send-fails ioctl (SFEATURE): Permission denied\n");
  const auto run = mirel({"dpi"});
  EXPECT_EQ(run.err,
            "Error: permission denied opening Razer HID device. Run `mirel udev install` to grant "
            "the local user access on Linux, or run with sudo\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(Selection, FirstSupportedMouseInCatalogueOrder) {
  scenario(
      "device 1532:008a path=/dev/hidraw0\n"
      "device 1532:0064 path=/dev/hidraw1\n");  // Basilisk, row 8: comes first
  const auto run = mirel({"-vv", "dpi"});
  EXPECT_EQ(run.err,
            "[DEBUG mirel_hid::transport] opening Razer device 1532:0064 interface 0 path "
            "\"/dev/hidraw1\"\n");
  EXPECT_EQ(run.status, 0);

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
  const auto run = mirel({"dpi", "1600"});
  EXPECT_EQ(run.out, "DPI set to 1600\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(sent().size(), 1u);
}

}  // namespace
}  // namespace mirel::cli

/*
 * Checks what the list command prints for different sets of HID devices, and how a device list
 * that cannot be read is reported. A test describes its virtual devices with scenario(), then runs
 * the tool through mirel() or expect_run(), which compare standard output, standard error and exit
 * status. scenario() has to come before the run it is meant for, and sent() shows what reached the
 * mouse. One Linux test replaces the device list with a sysfs tree on disk, and the last test
 * starts the real executable, so its result depends on the machine.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_fixture.h"
#include "process.h"
#ifdef __linux__
#include "sysfs_tree.h"
#endif

namespace mirel::cli {
namespace {

class List : public mirel::testing::CliTest {};

TEST_F(List, NothingSupportedConnected) {
  // One record has another vendor's ID and the other has the right vendor with an unsupported
  // product, so both halves of the ID must count. Finding nothing is a normal result: the message
  // goes to standard output and the status is 0.
  scenario("device 046d:c52b serial=K1\ndevice 1532:0fff\n");
  const auto run = mirel({"list"});
  EXPECT_EQ(run.out, "No supported Razer devices found.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST_F(List, OneLinePerSupportedEntryInHidapiOrder) {
  // Five of the eight records are printed. Interface 1 of the Viper Mini, the foreign vendor and
  // the unsupported 0fff are left out, while the repeated hidraw0 record is kept, so entries are
  // not merged by path. An absent or an invalid serial is shown as "?", but an empty one stays
  // empty, which keeps "no serial readable" apart from "serial is blank".
  scenario(
      "device 1532:008a iface=0 path=/dev/hidraw0 serial=absent\n"
      "device 1532:008a iface=0 path=/dev/hidraw0 serial=absent\n"  // a second collection
      "device 1532:008a iface=1 path=/dev/hidraw1 serial=absent\n"
      "device 046d:c52b iface=0 serial=K1\n"
      "device 1532:0fff iface=0\n"
      "device 1532:0020 iface=0 serial=empty\n"
      "device 1532:0020 iface=0 serial=PM-2\n"
      "device 1532:0020 iface=0 serial=invalid\n");
  const auto run = mirel({"list"});
  EXPECT_EQ(run.out,
            "Razer Viper Mini (1532:008a) iface=0 serial=?\n"
            "Razer Viper Mini (1532:008a) iface=0 serial=?\n"
            "Razer Abyssus 1800 (1532:0020) iface=0 serial=\n"
            "Razer Abyssus 1800 (1532:0020) iface=0 serial=PM-2\n"
            "Razer Abyssus 1800 (1532:0020) iface=0 serial=?\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // Listing works from the enumeration records alone and must not send a request to any mouse.
  EXPECT_TRUE(sent().empty());
}

TEST_F(List, NonAsciiSerialsFollowTheUsersLocale) {
  scenario("device 1532:008a serial=Zürich\n");
  // The locale is set for this run only, so the result does not depend on the locale of the
  // machine that runs the tests.
  EXPECT_EQ(mirel({"list"}, {{"LC_ALL", "C.UTF-8"}}).out,
            "Razer Viper Mini (1532:008a) iface=0 serial=Zürich\n");
}

TEST_F(List, DeviceOptionIsCheckedButNotUsed) {
  scenario("device 1532:008a\ndevice 1532:0020\n");
  // 1532:00a3 is well formed but not among the connected devices. Both mice are still listed, so
  // the option neither filters the list nor fails it.
  const auto listed = mirel({"--device", "1532:00a3", "list"});
  EXPECT_EQ(listed.out,
            "Razer Viper Mini (1532:008a) iface=0 serial=\n"
            "Razer Abyssus 1800 (1532:0020) iface=0 serial=\n");
  EXPECT_EQ(listed.status, 0);

  // The malformed text is refused even though list has no use for it. The status is 1, not the 2
  // of a usage error, because the command line itself parsed.
  const auto refused = mirel({"list", "--device", "nonsense"});
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Error: invalid argument: expected VID:PID\n");
  EXPECT_EQ(refused.status, 1);
}

// hidraw gives a mouse on Bluetooth no interface number; it is still the
// mouse, whatever interface its record names.
TEST_F(List, FindsAndUsesBluetoothMice) {
  scenario("device 1532:0095 iface=-1 serial=absent\n");
  // The same record must pass the list filter, be picked as the default mouse, and be found
  // through an explicit --device, although the interface number is -1 and not 0.
  expect_run({"list"}, {"Razer Orochi V2 (Bluetooth) (1532:0095) iface=-1 serial=?\n", "", 0});
  expect_run({"dpi"}, {"800x800\n", "", 0});
  expect_run({"--device", "1532:0095", "dpi", "1600"}, {"DPI set to 1600\n", "", 0});
  const auto info = mirel({"info"});
  // Only the opening lines of the report are compared, so lines added further down do not break
  // this test.
  EXPECT_NE(info.out.find("Device:   Razer Orochi V2 (Bluetooth)\nFirmware: v1.2\n"),
            std::string::npos)
      << info.out;
  EXPECT_EQ(info.err, "");
  EXPECT_EQ(info.status, 0);
}

// A device list that could not be read whole is an error for every
// command, never an empty list.
TEST_F(List, AFailedDeviceListIsAnError) {
  const std::string unreadable =
      "Error: could not read the list of HID devices\n\nCaused by:\n"
      "    /sys/class/hidraw: Permission denied\n";
  struct Case {
    const char* scenario;
    std::vector<std::string> args;
    std::string err;
  };
  // Each failure is tried with list and with a command that needs a mouse, since both depend on
  // the same enumeration. The scenario strings carry their own line end.
  const std::vector<Case> cases = {
      {"fail-device-list out-of-memory\n", {"list"}, "Error: out of memory\n"},
      {"fail-device-list out-of-memory\n", {"dpi"}, "Error: out of memory\n"},
      {"fail-device-list /sys/class/hidraw: Permission denied\n", {"list"}, unreadable},
      {"fail-device-list /sys/class/hidraw: Permission denied\n", {"info"}, unreadable},
  };
  for (const Case& c : cases) {
    // A supported mouse is present in every case, so a run that ignored the failure would print
    // something and be caught.
    scenario(std::string("device 1532:008a\n") + c.scenario);
    SCOPED_TRACE(c.scenario + c.args.front());
    expect_run(c.args, {"", c.err, 1});
  }
}

#ifdef __linux__
// The test build reads a sysfs tree where MIREL_VIRTUAL_SYSFS names one, as
// the real executable reads /sys: among other vendors' devices it finds the
// mouse's interface 0, listed once per collection, and opens it.
TEST_F(List, ReadsTheDeviceListFromSysfs) {
  const std::filesystem::path sys = directory_ / "sys";
  mirel::testing::write_sysfs_tree(sys, mirel::testing::busy_machine(8));
  // The scenario gives the mouse the serial PM1, yet the expected lines show an empty one. The
  // listing therefore comes from the tree, while the record still lets the dpi run open
  // /dev/hidraw4.
  scenario("device 1532:008a path=/dev/hidraw4 serial=PM1\n");
  const mirel::testing::EnvChanges env = {{"MIREL_VIRTUAL_SYSFS", sys.string()}};
  EXPECT_EQ(mirel({"list"}, env).out,
            "Razer Viper Mini (1532:008a) iface=0 serial=\n"
            "Razer Viper Mini (1532:008a) iface=0 serial=\n");
  const auto dpi = mirel({"dpi", "1600"}, env);
  EXPECT_EQ(dpi.out, "DPI set to 1600\n");
  EXPECT_EQ(dpi.status, 0);

  // The directory is replaced by a link that points to itself, so following it fails with ELOOP.
  // The removal has to come first, because create_symlink fails when the name already exists.
  std::filesystem::remove_all(sys / "class" / "hidraw");
  std::filesystem::create_symlink("hidraw", sys / "class" / "hidraw");
  const auto failed = mirel({"list"}, env);
  EXPECT_EQ(failed.out, "");
  // The message holds the resolved path, so the expected text is built with canonical() in case
  // the test directory is itself reached through a symbolic link.
  EXPECT_EQ(failed.err, "Error: could not read the list of HID devices\n\nCaused by:\n    " +
                            std::filesystem::canonical(sys).string() +
                            "/class/hidraw: Too many levels of symbolic links\n");
  EXPECT_EQ(failed.status, 1);
}
#endif

// The real executable with the real hidapi: on a machine without a Razer
// mouse it finds nothing, and says so.
TEST(RealHidapi, FindsNoMouseWhereThereIsNone) {
  const auto listed = mirel::testing::run_process(MIREL_REAL_EXE, {"list"},
                                                  mirel::testing::clean_environment());
  // The skip returns from the test at once, so the dpi command below never runs on a machine where
  // the listing gave anything else.
  if (listed.out != "No supported Razer devices found.\n") {
    GTEST_SKIP() << "a supported mouse is connected:\n" << listed.out;
  }
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(listed.status, 0);

  // Even with -vv nothing but the error may appear, because no device is opened that could be
  // logged. Without --device the message names product 0000.
  const auto dpi = mirel::testing::run_process(MIREL_REAL_EXE, {"-vv", "dpi"},
                                               mirel::testing::clean_environment());
  EXPECT_EQ(dpi.out, "");
  EXPECT_EQ(dpi.err, "Error: no Razer device with VID:PID 1532:0000 found on this system\n");
  EXPECT_EQ(dpi.status, 1);
}

}  // namespace
}  // namespace mirel::cli

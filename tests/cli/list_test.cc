#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "process.h"

namespace mirel::cli {
namespace {

class List : public mirel::testing::CliTest {};

TEST_F(List, NothingSupportedConnected) {
  scenario("device 046d:c52b serial=K1\ndevice 1532:0fff\n");
  const auto run = mirel({"list"});
  EXPECT_EQ(run.out, "No supported Razer devices found.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST_F(List, OneLinePerSupportedEntryInHidapiOrder) {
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
  EXPECT_TRUE(sent().empty());
}

TEST_F(List, NonAsciiSerialsFollowTheUsersLocale) {
  scenario("device 1532:008a serial=Zürich\n");
  EXPECT_EQ(mirel({"list"}, {{"LC_ALL", "C.UTF-8"}}).out,
            "Razer Viper Mini (1532:008a) iface=0 serial=Zürich\n");
}

TEST_F(List, DeviceOptionIsCheckedButNotUsed) {
  scenario("device 1532:008a\ndevice 1532:0020\n");
  const auto listed = mirel({"--device", "1532:00a3", "list"});
  EXPECT_EQ(listed.out,
            "Razer Viper Mini (1532:008a) iface=0 serial=\n"
            "Razer Abyssus 1800 (1532:0020) iface=0 serial=\n");
  EXPECT_EQ(listed.status, 0);

  const auto refused = mirel({"list", "--device", "nonsense"});
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Error: invalid argument: expected VID:PID\n");
  EXPECT_EQ(refused.status, 1);
}

// The real executable with the real hidapi: on a machine without a Razer
// mouse it finds nothing, and says so.
TEST(RealHidapi, FindsNoMouseWhereThereIsNone) {
  const auto listed = mirel::testing::run_process(MIREL_REAL_EXE, {"list"},
                                                  mirel::testing::clean_environment());
  if (listed.out != "No supported Razer devices found.\n") {
    GTEST_SKIP() << "a supported mouse is connected:\n" << listed.out;
  }
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(listed.status, 0);

  const auto dpi = mirel::testing::run_process(MIREL_REAL_EXE, {"-vv", "dpi"},
                                               mirel::testing::clean_environment());
  EXPECT_EQ(dpi.out, "");
  EXPECT_EQ(dpi.err, "Error: no Razer device with VID:PID 1532:0000 found on this system\n");
  EXPECT_EQ(dpi.status, 1);
}

}  // namespace
}  // namespace mirel::cli

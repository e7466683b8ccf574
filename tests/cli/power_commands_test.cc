// battery, threshold and idle, run as a user runs them against one virtual
// mouse that keeps what was written from one run to the next.

#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace mirel::cli {
namespace {

const std::string kUnsupported = "Error: device reports the command is not supported\n";

class PowerCommands : public mirel::testing::CliTest {
 protected:
  // The base SetUp comes first. Level and threshold are scaled from 0..255 to percent: 0xbf is
  // 191, and 191/255 rounds to 75%; 0x26 is 38, and 38/255 rounds to 15%.
  void SetUp() override {
    CliTest::SetUp();
    // Lancehead Wireless 2018 (Receiver): battery and idle timeout.
    scenario(
        "device 1532:006f\n"
        "reply 07:80 00 bf\n"   // level 75 %
        "reply 07:84 00 01\n"   // charging
        "reply 07:81 26\n");    // threshold 15 %
  }
};

TEST_F(PowerCommands, BatteryReport) {
  expect_run({"battery"}, {"Level:     75%\nCharging:  yes\nThreshold: 15%\n", "", 0});
  // The top of the scale, where ff must give exactly 100%, and a small value that needs rounding:
  // 0x0c is 12, and 12/255 is 4.7%, shown as 5%.
  scenario("device 1532:006f\nreply 07:80 00 ff\nreply 07:84 00 00\nreply 07:81 0c\n");
  expect_run({"battery"}, {"Level:     100%\nCharging:  no\nThreshold: 5%\n", "", 0});
}

TEST_F(PowerCommands, ThresholdConfirmsWhatWasAskedAndReadsBackWhatWasStored) {
  expect_run({"threshold"}, {"15%\n", "", 0});
  // Level, charging state and threshold are all requested, although this command prints only the
  // last.
  EXPECT_EQ(sent().size(), 3u);  // the whole battery read
  expect_run({"threshold", "10"}, {"Low-battery threshold set to 10%\n", "", 0});
  expect_run({"threshold"}, {"10%\n", "", 0});
  // The confirmation repeats the request, while the next read shows what is really stored: 90
  // comes back as 25, and 0 comes back as 5. The two outputs may therefore differ without an
  // error.
  expect_run({"threshold", "90"}, {"Low-battery threshold set to 90%\n", "", 0});
  expect_run({"threshold"}, {"25%\n", "", 0});
  expect_run({"threshold", "0"}, {"Low-battery threshold set to 0%\n", "", 0});
  expect_run({"threshold"}, {"5%\n", "", 0});
}

TEST_F(PowerCommands, IdleIsWrittenAndReadBack) {
  expect_run({"idle"}, {"300 s\n", "", 0});
  expect_run({"idle", "900"}, {"Idle timeout set to 900 s\n", "", 0});
  expect_run({"idle"}, {"900 s\n", "", 0});
  // A leading zero does not mean octal, which would have given 48.
  expect_run({"idle", "060"}, {"Idle timeout set to 60 s\n", "", 0});
  expect_run({"idle"}, {"60 s\n", "", 0});
}

TEST_F(PowerCommands, ArgumentsOutOfRangeSendNothing) {
  const std::string threshold = "Error: invalid argument: threshold percent must be 0..=100\n";
  const std::string idle = "Error: invalid argument: idle seconds out of range\n";
  // 101 and 255 both fit the argument's type, so the parser accepts them and the range check
  // refuses them with status 1. The idle values 59 and 901 lie just outside 60 to 900.
  expect_run({"threshold", "101"}, {"", threshold, 1});
  expect_run({"threshold", "255"}, {"", threshold, 1});
  expect_run({"idle", "59"}, {"", idle, 1});
  expect_run({"idle", "901"}, {"", idle, 1});
  expect_run({"idle", "0"}, {"", idle, 1});
  EXPECT_TRUE(sent().empty());
}

TEST_F(PowerCommands, ModelWithoutTheGroupSendsNothing) {
  scenario("device 1532:008a\n");  // Viper Mini: neither battery nor idle
  // "threshold 150" is out of range as well, but the missing capability is reported first.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"battery"}, {"threshold"}, {"threshold", "20"}, {"threshold", "150"}, {"idle"},
           {"idle", "300"}}) {
    expect_run(args, {"", kUnsupported, 1});
  }
  // This has to be checked before the Orochi Chroma runs below, because its idle read does send a
  // request.
  EXPECT_TRUE(sent().empty());
  scenario("device 1532:0048\n");  // Orochi Chroma: idle but no battery
  expect_run({"battery"}, {"", kUnsupported, 1});
  expect_run({"idle"}, {"300 s\n", "", 0});
}

TEST_F(PowerCommands, AFailedBatteryRequestPrintsNothing) {
  // The fault hits only the charging request. The level has been read by then, yet it must not be
  // printed, so the report appears whole or not at all.
  scenario("device 1532:006f\nfault status on=07:84 0x03\n");
  expect_run({"battery"}, {"", "Error: device reported the command failed\n", 1});
  expect_run({"threshold"}, {"", "Error: device reported the command failed\n", 1});
  EXPECT_EQ(sent().size(), 4u);  // level and charging, twice; no threshold request
}

TEST_F(PowerCommands, NumbersOutsideTheirTypeAreUsageErrors) {
  // 256 does not fit 8 bits and 65536 does not fit 16 bits. The parser refuses them with status 2,
  // unlike values that fit the type but lie outside the allowed range, which end with 1.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"threshold", "256"}, {"idle", "65536"}, {"idle", "-1"}}) {
    EXPECT_EQ(mirel(args).status, 2) << args[0] << " " << args[1];
  }
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace mirel::cli

// The info report, line by line, and what it asks the mouse.

#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace mirel::cli {
namespace {

// Expected reports start from this string, so a run that fails before printing the version line
// cannot match any expectation built on it.
const std::string kHead = std::string("mirel:    ") + MIREL_VERSION_STAMP + "\n";
// Lancehead Wireless 2018 (Receiver), 1532:006f: four zones, battery, idle.
const std::string kLanceheadHead = kHead +
                                   "Device:   Razer Lancehead Wireless 2018 (Receiver)\n"
                                   "Firmware: v1.2\n"
                                   "Serial:   PM2134H12345678\n"
                                   "DPI:      800x800\n"
                                   "Poll:     1000 Hz\n"
                                   "Brightness (Logo): 255\n";

class InfoCommand : public mirel::testing::CliTest {
 protected:
  // "txn class:cmd" of each request sent, with the LED id for lighting.
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    for (const std::string& line : sent()) {
      // A sent line is hexadecimal, two characters per byte, so offset 4 is byte 2, 14 is byte 7
      // and 16 is byte 8. A 0f:84 request with transaction 3f for LED 04 becomes "3f 0f:84 led
      // 04". substr throws if a line is shorter than the offset, so a cut-off report fails the
      // test instead of giving a wrong summary.
      std::string request = line.substr(4, 2) + " " + line.substr(14, 2) + ":" + line.substr(16, 2);
      if (line.substr(14, 2) == "0f") request += " led " + line.substr(20, 2);
      out.push_back(request);
    }
    return out;
  }
};

TEST_F(InfoCommand, ModelWithoutCapabilitiesPrintsFourLines) {
  // The version bytes are hexadecimal but print as decimal, so 01 0a gives v1.10. The serial ends
  // at its 00 byte: the 41 after it is dropped, while the spaces on both sides of "SN 1" are kept.
  scenario("device 1532:0013\nreply 00:81 01 0a\nreply 00:82 \"  SN 1 \" 00 41\n");
  expect_run({"info"}, {kHead +
                            "Device:   Razer Orochi 2011\n"
                            "Firmware: v1.10\n"
                            "Serial:     SN 1 \n",
                        "", 0});
  EXPECT_EQ(requests(), (std::vector<std::string>{"ff 00:81", "ff 00:82"}));
}

TEST_F(InfoCommand, ViperMini) {
  // A serial reply that starts with 00 is an empty serial. Its line still prints, with nothing
  // after the label.
  scenario("device 1532:008a\nreply 00:82 00\n");
  expect_run({"info"}, {kHead +
                            "Device:   Razer Viper Mini\n"
                            "Firmware: v1.2\n"
                            "Serial:   \n"
                            "DPI:      800x800\n"
                            "Poll:     1000 Hz\n"
                            "Brightness (Logo): 255\n"
                            "Stages:   active=stage 1 [800x800, 1600x1600, 3200x3200]\n",
                        "", 0});
}

TEST_F(InfoCommand, FourZonesBatteryAndIdleAskOnlyWhatTheLinesNeed) {
  // In the stages reply, 02 02 after the first byte are the active stage and the stage count.
  // Seven bytes per stage follow, with X and Y high byte first: 03 20 is 800 and 06 40 is 1600.
  // Battery bytes are scaled from 255: d9 is 217, or 85%, and 1a is 26, or 10%. The 0f:84 reply
  // begins 01 01, so it changes Scroll (LED 01) to 128 and the other zones keep 255.
  scenario(
      "device 1532:006f\n"  // Lancehead Wireless 2018 (Receiver)
      "reply 04:86 01 02 02 00 03 20 03 20 00 00 01 06 40 06 40 00 00\n"
      "reply 07:80 00 d9\n"
      "reply 07:84 00 01\n"
      "reply 07:81 1a\n"
      "reply 0f:84 01 01 80\n");
  expect_run({"info"}, {kLanceheadHead +
                            "Brightness (Scroll): 128\n"
                            "Brightness (Left): 255\n"
                            "Brightness (Right): 255\n"
                            "Stages:   active=stage 2 [800x800, 1600x1600]\n"
                            "Battery:  85% (charging), low at 10%\n"
                            "Idle:     300 s\n",
                        "", 0});
  // The order is the order of the printed lines. The single Battery line costs three requests:
  // level, charging, threshold. Transaction ids differ within one model: 3f up to the stages, 1f
  // for the battery and ff for idle, so one id per device would break this list.
  EXPECT_EQ(requests(), (std::vector<std::string>{
                            "3f 00:81", "3f 00:82", "3f 04:85", "3f 00:85",
                            "3f 0f:84 led 04", "3f 0f:84 led 01", "3f 0f:84 led 10",
                            "3f 0f:84 led 11", "3f 04:86", "1f 07:80", "1f 07:84", "1f 07:81",
                            "ff 07:83"}));
}

TEST_F(InfoCommand, MatrixOnlyModelAndNagaTrinityBrightness) {
  scenario("device 1532:00d0\n");  // Pro Click V2 (Wired)
  const auto pro_click = mirel({"info"});
  // The match runs from Poll to Stages without a gap, which proves that Matrix is the sole
  // brightness line.
  EXPECT_NE(pro_click.out.find("Poll:     1000 Hz\nBrightness (Matrix): 255\nStages:   "),
            std::string::npos)
      << pro_click.out;
  scenario("device 1532:0067\n");  // Naga Trinity: lighting txn 0x1f, brightness 0x3f
  expect_run({"info"}, {kHead +
                            "Device:   Razer Naga Trinity\n"
                            "Firmware: v1.2\n"
                            "Serial:   PM2134H12345678\n"
                            "DPI:      800x800\n"
                            "Poll:     1000 Hz\n"
                            "Brightness (Matrix): 255\n"
                            "Stages:   active=stage 1 [800x800, 1600x1600, 3200x3200]\n",
                        "", 0});
  EXPECT_EQ(requests().back(), "ff 04:86");
  // Brightness is the request just before the stages. The Matrix zone is LED 00, and its id here
  // is 3f although the model's lighting id is 1f.
  EXPECT_EQ(requests()[requests().size() - 2], "3f 0f:84 led 00");
}

TEST_F(InfoCommand, FailuresThatEndTheReport) {
  struct Case {
    const char* fault;
    std::string out;
    std::string err;
  };
  const std::string two = kHead + "Device:   Razer Viper Mini\n";
  const std::string four = two + "Firmware: v1.2\nSerial:   PM2134H12345678\n";
  // Each row pairs a fault with the lines already printed when it strikes. Lines go out as their
  // values arrive, so a failure at 00:85 still leaves the DPI line on standard output.
  const Case cases[] = {
      {"status on=00:81 0x04", two, "Error: device timed out responding to command\n"},
      {"status on=00:82 0x03", two + "Firmware: v1.2\n", "Error: device reported the command failed\n"},
      {"status on=04:85 0x05", four, "Error: device reports the command is not supported\n"},
      {"read-count on=00:85 64", four + "DPI:      800x800\n",
       "Error: short HID read: got 64 bytes, expected 90\n"},
  };
  for (const Case& c : cases) {
    scenario(std::string("device 1532:008a\nfault ") + c.fault + "\n");
    expect_run({"info"}, {c.out, c.err, 1});
  }
  // Here the transfer succeeds but the code 04 maps to no polling rate, which ends the report just
  // as a failed request does.
  scenario("device 1532:008a\nreply 00:85 04\n");
  expect_run({"info"}, {four + "DPI:      800x800\n", "Error: invalid argument: device returned unknown polling rate code\n", 1});
}

TEST_F(InfoCommand, FailuresThatLeaveALineOutOrShowZero) {
  // Adding :01 to the fault limits it to LED 01, so Scroll alone prints 0. The stages and battery
  // lines vanish, yet Idle still follows and the status is 0. The 0x04 that ends the report on a
  // firmware read is tolerated on the stages read.
  scenario(
      "device 1532:006f\n"
      "fault status on=0f:84:01 0x03\n"
      "fault status on=07:84 0x03\n"
      "fault status on=04:86 0x04\n");
  expect_run({"info"}, {kLanceheadHead +
                            "Brightness (Scroll): 0\n"
                            "Brightness (Left): 255\n"
                            "Brightness (Right): 255\n"
                            "Idle:     300 s\n",
                        "", 0});
  // The battery read stopped at its failing charging request.
  EXPECT_EQ(requests()[requests().size() - 2], "1f 07:84");
}

TEST_F(InfoCommand, OpeningFailurePrintsNothing) {
  // The model is refused before the version line is printed, so standard output stays empty.
  expect_run({"--device", "1532:ffff", "info"},
             {"", "Error: device 1532:ffff is not yet supported by mirel-hid\n", 1});
}

}  // namespace
}  // namespace mirel::cli

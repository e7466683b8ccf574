// dpi, poll and stages, run as a user runs them against one virtual mouse
// that keeps what was written from one run to the next.

#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace mirel::cli {
namespace {

class PerformanceCommands : public mirel::testing::CliTest {
 protected:
  // The base SetUp comes first. A test that calls scenario() again replaces this mouse with its
  // own.
  void SetUp() override {
    CliTest::SetUp();
    scenario("device 1532:008a\n");  // Viper Mini: 100 to 8500 DPI, 5 stages
  }
};

TEST_F(PerformanceCommands, DpiIsWrittenAndReadBack) {
  expect_run({"dpi"}, {"800x800\n", "", 0});
  expect_run({"dpi", "1600"}, {"DPI set to 1600\n", "", 0});
  expect_run({"dpi"}, {"1600x1600\n", "", 0});
  // The confirmation prints the parsed number and not the typed text, so "+0800" comes back as
  // 800.
  expect_run({"dpi", "+0800"}, {"DPI set to 800\n", "", 0});
  expect_run({"dpi"}, {"800x800\n", "", 0});
}

TEST_F(PerformanceCommands, DpiShowsXFirst) {
  // The prepared reply holds two values with the high byte first: 06 40 is 1600 for X and 03 20 is
  // 800 for Y. Different values are needed, since equal ones would hide swapped axes.
  scenario("device 1532:008a\nreply 04:85 01 06 40 03 20\n");
  expect_run({"dpi"}, {"1600x800\n", "", 0});
}

TEST_F(PerformanceCommands, DpiOutsideTheModelsRange) {
  expect_run({"dpi", "50"}, {"", "Error: invalid argument: DPI out of range for this device\n", 1});
  // One above the upper limit of 8500. The value fits the argument's type, so it is the check
  // against the model that refuses it, and the last line confirms that this happens before
  // anything is sent.
  expect_run({"dpi", "8501"}, {"", "Error: invalid argument: DPI out of range for this device\n", 1});
  EXPECT_TRUE(sent().empty());
}

TEST_F(PerformanceCommands, PollingRateIsWrittenAndReadBack) {
  expect_run({"poll"}, {"1000 Hz\n", "", 0});
  expect_run({"poll", "125"}, {"Polling rate set to 125 Hz\n", "", 0});
  expect_run({"poll"}, {"125 Hz\n", "", 0});
  expect_run({"poll", "1000"}, {"Polling rate set to 1000 Hz\n", "", 0});
  expect_run({"poll"}, {"1000 Hz\n", "", 0});
  // Earlier runs in this test have already sent requests, so the refused rate is checked by an
  // unchanged count and not by an empty list.
  const std::size_t exchanges = sent().size();
  expect_run({"poll", "250"},
         {"", "Error: invalid argument: polling rate not supported by this device\n", 1});
  EXPECT_EQ(sent().size(), exchanges);
}

TEST_F(PerformanceCommands, StagesAreWrittenAndReadBackWithTheActiveMarker) {
  expect_run({"stages", "--active", "2", "800x800", "1600X1600"},
         {"DPI stages updated, active = stage 2\n", "", 0});
  expect_run({"stages"}, {"Active: stage 2\n   1: 800x800\n * 2: 1600x1600\n", "", 0});
  // A lone number sets both axes, a comma separates as well as x or X, and spaces around a value
  // are trimmed. The option may stand between the values without ending the list.
  expect_run({"stages", "400", "800,1200", "--active", "1", " 3200x3200 "},
         {"DPI stages updated, active = stage 1\n", "", 0});
  expect_run({"stages"},
         {"Active: stage 1\n * 1: 400x400\n   2: 800x1200\n   3: 3200x3200\n", "", 0});
}

TEST_F(PerformanceCommands, StagesReadWithoutAMatchingActiveStage) {
  // After the first byte come the active stage 07 and the count 02, then seven bytes per stage: an
  // index, X, Y and two zero bytes. Stage 7 does not exist among the two, so it is shown as
  // reported and no line gets the marker.
  scenario("device 1532:008a\nreply 04:86 01 07 02 00 03 20 03 20 00 00 01 06 40 06 40 00 00\n");
  expect_run({"stages"}, {"Active: stage 7\n   1: 800x800\n   2: 1600x1600\n", "", 0});
  // A count of zero is accepted: the header is printed with no stage lines below it.
  scenario("device 1532:008a\nreply 04:86 01 01 00\n");
  expect_run({"stages"}, {"Active: stage 1\n", "", 0});
}

TEST_F(PerformanceCommands, StageTextsAndUsageAreCheckedBeforeSending) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // "800x" splits into 800 and an empty text, hence the message about an empty string. Trimming
  // applies to the whole value only, so the inner spaces of "800 x 800" are bad digits. "16OO" is
  // written with letters and shows that later values are checked too. Six stages exceed the
  // model's five, and 99 is just below its lowest DPI of 100.
  const Case cases[] = {
      {{"stages", "--active", "1", "800x"}, "Error: cannot parse integer from empty string\n"},
      {{"stages", "--active", "1", "x800"}, "Error: cannot parse integer from empty string\n"},
      {{"stages", "--active", "1", "70000"}, "Error: number too large to fit in target type\n"},
      {{"stages", "--active", "1", "800y"}, "Error: invalid digit found in string\n"},
      {{"stages", "--active", "1", "+"}, "Error: invalid digit found in string\n"},
      {{"stages", "--active", "1", "800 x 800"}, "Error: invalid digit found in string\n"},
      {{"stages", "--active", "1", "800x-1"}, "Error: invalid digit found in string\n"},
      {{"stages", "--active", "2", "800", "16OO"}, "Error: invalid digit found in string\n"},
      {{"stages", "800x800"}, "Error: --active is required when writing stages\n"},
      {{"stages", "--active", "1"},
       "Error: at least one stage value (e.g. 800x800) is required\n"},
      {{"stages", "--active", "3", "800", "1600"},
       "Error: invalid argument: active stage out of range\n"},
      {{"stages", "--active", "0", "800"}, "Error: invalid argument: active stage out of range\n"},
      {{"stages", "--active", "1", "800", "800", "800", "800", "800", "800"},
       "Error: invalid argument: stage count out of range\n"},
      {{"stages", "--active", "1", "99"}, "Error: invalid argument: stage DPI out of range\n"},
  };
  // These are errors of the command, not of the command line parser, so the status is 1 and not 2.
  for (const Case& c : cases) expect_run(c.args, {"", c.err, 1});
  EXPECT_TRUE(sent().empty());
}

TEST_F(PerformanceCommands, OpeningComesBeforeArgumentChecks) {
  scenario("");
  const std::string not_found =
      "Error: no Razer device with VID:PID 1532:0000 found on this system\n";
  // Every argument list here is also refused when a mouse is present. With none connected the
  // missing device must be reported first, so moving the checks ahead of the opening would change
  // these messages.
  expect_run({"stages", "800x800"}, {"", not_found, 1});
  expect_run({"stages", "--active", "1"}, {"", not_found, 1});
  expect_run({"poll", "250"}, {"", not_found, 1});
}

TEST_F(PerformanceCommands, ModelsWithoutTheCapability) {
  const std::string unsupported = "Error: device reports the command is not supported\n";
  scenario("device 1532:0013\n");  // Orochi 2011: nothing to configure
  // Reading and writing are both refused, and the error text is the same as for a mouse that
  // answers with status 0x05.
  expect_run({"dpi"}, {"", unsupported, 1});
  expect_run({"dpi", "800"}, {"", unsupported, 1});
  expect_run({"stages"}, {"", unsupported, 1});
  expect_run({"poll"}, {"", unsupported, 1});
  scenario("device 1532:00b2\n");  // DeathAdder V3: DPI but no polling rate
  expect_run({"poll", "1000"}, {"", unsupported, 1});
  // The refused poll must not affect the other features of the same model.
  expect_run({"dpi"}, {"800x800\n", "", 0});
}

TEST_F(PerformanceCommands, DeviceRefusalsReachTheUser) {
  struct Case {
    const char* fault;
    std::string err;
  };
  // Status bytes 03 to 05 have messages of their own, and another value such as 0x0a is quoted in
  // the error. "No such device" while sending is reported as a disconnect, without the hidapi
  // text, whereas other transport failures keep that text as their cause.
  const Case cases[] = {
      {"status 0x03", "Error: device reported the command failed\n"},
      {"status 0x04", "Error: device timed out responding to command\n"},
      {"status 0x05", "Error: device reports the command is not supported\n"},
      {"status 0x0a", "Error: device returned unknown status byte 0x0a\n"},
      {"seq-mismatch", "Error: response did not match request (class/cmd/seq mismatch)\n"},
      {"read-count 64", "Error: short HID read: got 64 bytes, expected 90\n"},
      {"send-fails ioctl (SFEATURE): No such device", "Error: Razer device disconnected\n"},
      // hidraw gives up on a mouse that never takes the request.
      {"no-answer",
       "Error: HID I/O error: hidapi error: ioctl (SFEATURE): Input/output error\n\n"
       "Caused by:\n    hidapi error: ioctl (SFEATURE): Input/output error\n"},
  };
  for (const Case& c : cases) {
    // Each case gets a new scenario, so no fault carries over to the next. The line end is added
    // here because the fault texts have none.
    scenario(std::string("device 1532:008a\nfault ") + c.fault + "\n");
    expect_run({"dpi", "800"}, {"", c.err, 1});
  }
}

}  // namespace
}  // namespace mirel::cli

// brightness and effect, run as a user runs them against a virtual mouse.

#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace mirel::cli {
namespace {

const std::string kNoLighting = "Error: device has no lighting\n";
// Logo is the zone used when none is typed, so a model without it gives this error even though the
// user named no zone.
const std::string kUnknownLogo = "Error: unknown zone \"logo\"\n";

class LightingCommands : public mirel::testing::CliTest {
 protected:
  void SetUp() override {
    // The base fixture is set up before the scenario is written, and a test may call scenario
    // again to replace this mouse with another model.
    CliTest::SetUp();
    scenario("device 1532:008a\n");  // Viper Mini: zone Logo, all seven effects
  }
  // The argument bytes of the last request, as hexadecimal.
  std::string last_args(std::size_t count) const {
    // The arguments start at byte 9, which is offset 18. At least one request must have been sent,
    // because back() on an empty list is undefined.
    const std::string line = sent().back();
    return line.substr(18, 2 * count);
  }
};

TEST_F(LightingCommands, BrightnessIsWrittenAndReadBack) {
  expect_run({"brightness"}, {"255\n", "", 0});
  expect_run({"brightness", "logo", "40"}, {"Brightness set to 40\n", "", 0});
  expect_run({"brightness"}, {"40\n", "", 0});
  // Zone names ignore case, on writing and on reading alike.
  for (const char* zone : {"LOGO", "Logo", "logo"}) {
    expect_run({"brightness", zone, "255"}, {"Brightness set to 255\n", "", 0});
  }
  expect_run({"brightness", "lOgO"}, {"255\n", "", 0});
  expect_run({"brightness", "logo", "0"}, {"Brightness set to 0\n", "", 0});
  expect_run({"brightness", "logo"}, {"0\n", "", 0});
}

TEST_F(LightingCommands, ZonesAreLookedUpAsTyped) {
  // A lone argument is taken as a zone, even if it is a number, so "brightness 200" does not set
  // the default zone. Names are not trimmed, and the message escapes quotes and tabs.
  expect_run({"brightness", "200"}, {"", "Error: unknown zone \"200\"\n", 1});
  expect_run({"brightness", "logo "}, {"", "Error: unknown zone \"logo \"\n", 1});
  expect_run({"brightness", "scroll", "9"}, {"", "Error: unknown zone \"scroll\"\n", 1});
  expect_run({"brightness", "lo\"go\t"}, {"", "Error: unknown zone \"lo\\\"go\\t\"\n", 1});
  expect_run({"effect", "spectrum", ""}, {"", "Error: unknown zone \"\"\n", 1});
  // The zone is looked up before any request, so a wrong name leaves the mouse untouched.
  EXPECT_TRUE(sent().empty());

  scenario("device 1532:00d0\n");  // Pro Click V2 (Wired): only Matrix
  // A single zone is not picked automatically: Matrix has to be named.
  expect_run({"brightness"}, {"", kUnknownLogo, 1});
  expect_run({"effect", "static", "ff0000"}, {"", kUnknownLogo, 1});
  expect_run({"brightness", "MATRIX", "7"}, {"Brightness set to 7\n", "", 0});
  expect_run({"brightness", "matrix"}, {"7\n", "", 0});

  scenario("device 1532:0096\n");  // Naga X: Scroll and Left
  expect_run({"effect", "none"}, {"", kUnknownLogo, 1});
  expect_run({"brightness", "left"}, {"255\n", "", 0});
}

TEST_F(LightingCommands, ModelWithoutLighting) {
  scenario("device 1532:00b2\n");  // DeathAdder V3
  expect_run({"brightness"}, {"", kNoLighting, 1});
  // The lack of lighting is reported ahead of an unknown zone.
  expect_run({"brightness", "logo", "10"}, {"", kNoLighting, 1});
  expect_run({"effect", "spectrum"}, {"", kNoLighting, 1});
  // The colour is read before the zone is looked up.
  expect_run({"effect", "static", "fff"},
             {"", "Error: expected 6 hex digits or r,g,b; got \"fff\"\n", 1});
  EXPECT_TRUE(sent().empty());
}

TEST_F(LightingCommands, EffectPrintsNothingAndSendsOneRequest) {
  expect_run({"effect", "static", "#FF8000"}, {"", "", 0});
  EXPECT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent().back().substr(12, 6), "090f02");  // size, class, cmd
  // The second byte is LED 04 and the third the effect. The sixth counts the colours, and three
  // bytes per colour follow, so a request has 6, 9 or 12 argument bytes for 0, 1 or 2 colours.
  // Reactive puts its speed in the fifth byte.
  EXPECT_EQ(last_args(9), "010401000001ff8000");
  expect_run({"effect", "reactive", "0,255,0"}, {"", "", 0});
  EXPECT_EQ(last_args(9), "01040500020100ff00");  // speed 2 by default
  expect_run({"effect", "reactive", "0,255,0", "9", "LOGO"}, {"", "", 0});
  EXPECT_EQ(last_args(9), "01040500040100ff00");  // speed 9 is sent as 4
  expect_run({"effect", "breath-dual", "010203", "4,5,6"}, {"", "", 0});
  EXPECT_EQ(last_args(12), "010402020002010203040506");
  expect_run({"effect", "breath-random"}, {"", "", 0});
  EXPECT_EQ(last_args(6), "010402000000");
}

TEST_F(LightingCommands, ColoursAreCheckedInOrderBeforeAnythingIsSent) {
  expect_run({"effect", "breath-dual", "fff", "00ff00"},
             {"", "Error: expected 6 hex digits or r,g,b; got \"fff\"\n", 1});
  // A comma selects the r,g,b form, so "1,2" gets a different message from "fff". The first colour
  // is valid, so the error comes from the second.
  expect_run({"effect", "breath-dual", "00ff00", "1,2"}, {"", "Error: expected r,g,b\n", 1});
  // "gg0000" has the right length and fails on its digits. The unknown zone "nowhere" is not
  // reported, since colours are checked first.
  expect_run({"effect", "breath-single", "gg0000", "nowhere"},
             {"", "Error: invalid digit found in string\n", 1});
  expect_run({"effect", "reactive", "256,0,0"},
             {"", "Error: number too large to fit in target type\n", 1});
  EXPECT_TRUE(sent().empty());
  scenario("");  // no mouse: opening fails before the colour is read
  expect_run({"effect", "static", "fff"},
             {"", "Error: no Razer device with VID:PID 1532:0000 found on this system\n", 1});
}

TEST_F(LightingCommands, EffectTheModelLacks) {
  scenario("device 1532:0099\n");  // Basilisk V3: static and spectrum only
  // The effect is refused from what is known of the model, without asking the mouse.
  expect_run({"effect", "none"}, {"", "Error: device reports the command is not supported\n", 1});
  EXPECT_TRUE(sent().empty());
  expect_run({"effect", "spectrum", "Scroll"}, {"", "", 0});
  EXPECT_EQ(last_args(6), "010103000000");
}

TEST_F(LightingCommands, ParserRefusesBytesAboveTwoFiftyFive) {
  // 256 does not fit in a byte, so parsing ends with status 2. A speed of 9 fits and is lowered
  // later; 256 never gets that far.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"brightness", "logo", "256"}, {"effect", "reactive", "ff0000", "256"}}) {
    const auto run = mirel(args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2);
  }
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace mirel::cli

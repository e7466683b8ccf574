/*
 * Checks the lighting requests that reach a virtual mouse for brightness and effects, and that
 * unsupported calls are refused before anything is sent. Most tests open a model by its id, call
 * the library and compare request_summaries(n), whose strings hold transaction id, size, class,
 * command and the first n argument bytes. The log grows during a test, so expectations take the
 * last entry or count the earlier ones. One model needs two requests for a static effect, so their
 * order and the stop after a failure have tests of their own.
 */
#include "lighting.h"

#include <gtest/gtest.h>

#include "catalogue.h"
#include "library_fixture.h"
#include "virtual_mouse.h"

namespace mirel::hid {
namespace {

using mirel::testing::error_of;
using mirel::testing::hex_prefix;
using mirel::testing::request_summaries;

constexpr std::uint16_t kViperMini = 0x008a;         // Logo, lighting txn 0x3f
constexpr std::uint16_t kNagaTrinity = 0x0067;       // Matrix, static only, txn 0x1f
constexpr std::uint16_t kBasiliskV3 = 0x0099;        // static and spectrum only
constexpr std::uint16_t kEssential = 0x006e;         // none, static, breath-single
constexpr std::uint16_t kLancehead2018 = 0x006f;     // four zones, all seven effects
constexpr std::uint16_t kDeathAdderV3 = 0x00b2;      // no lighting

constexpr Zone kLogo{"Logo", 0x04};
constexpr Zone kScroll{"Scroll", 0x01};
constexpr Zone kRight{"Right", 0x11};
constexpr Zone kMatrix{"Matrix", 0x00};

class Lighting : public mirel::testing::LibraryTest {};

TEST_F(Lighting, BrightnessOfOneZone) {
  Device device = open_only(kViperMini);
  // The reply has 01 and the zone id before the value, so the brightness is its third byte.
  virtual_mouse::set_reply("/dev/hidraw0", 0x0f, 0x84, {0x01, 0x04, 0x7b});
  auto value = get_brightness(device, kLogo);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, 0x7b);
  ASSERT_TRUE(set_brightness(device, kLogo, 0).has_value());
  ASSERT_TRUE(set_brightness(device, kLogo, 255).has_value());
  EXPECT_EQ(request_summaries(3), (std::vector<std::string>{
                             "3f 03 0f 84 01 04 00",
                             "3f 03 0f 04 01 04 00",
                             "3f 03 0f 04 01 04 ff",
                         }));
}

TEST_F(Lighting, EffectRequests) {
  Device device = open_only(kLancehead2018);  // lighting txn 0x3f
  struct Case {
    const char* name;
    Zone zone;
    Effect effect;
    const char* request;  // size, class, cmd, then 12 argument bytes
  };
  // The arguments are 01, zone id, effect code, a variant byte, speed, colour count and then the
  // colours. The size is 6 plus 3 per colour: 6 without colours, 9 with one and 0x0c with two. The
  // breath effects share code 02 and differ in variant and colour count.
  const Case cases[] = {
      {"none", kLogo, effect::None{}, "06 0f 02 01 04 00 00 00 00 00 00 00 00 00 00"},
      {"static", kLogo, effect::Static{{0xff, 0x80, 0x00}},
       "09 0f 02 01 04 01 00 00 01 ff 80 00 00 00 00"},
      {"spectrum", kScroll, effect::Spectrum{}, "06 0f 02 01 01 03 00 00 00 00 00 00 00 00 00"},
      {"breath-random", kLogo, effect::BreathRandom{},
       "06 0f 02 01 04 02 00 00 00 00 00 00 00 00 00"},
      {"breath-single", kLogo, effect::BreathSingle{{1, 2, 3}},
       "09 0f 02 01 04 02 01 00 01 01 02 03 00 00 00"},
      {"breath-dual", kRight, effect::BreathDual{{1, 2, 3}, {4, 5, 6}},
       "0c 0f 02 01 11 02 02 00 02 01 02 03 04 05 06"},
      {"reactive", kLogo, effect::Reactive{2, {0x10, 0x20, 0x30}},
       "09 0f 02 01 04 05 00 02 01 10 20 30 00 00 00"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_effect(device, c.zone, c.effect).has_value()) << c.name;
    // Only the last entry belongs to this case. Twelve argument bytes reach past the shorter
    // requests and show that the rest is zero.
    EXPECT_EQ(request_summaries(12).back(), std::string("3f ") + c.request) << c.name;
  }
}

TEST_F(Lighting, ReactiveSpeedIsKeptWithinOneToFour) {
  Device device = open_only(kLancehead2018);
  // The speeds are int so that a failure prints a number, not a character. 0 is raised to 1, and 5
  // and 200 are lowered to 4, without an error.
  const std::pair<int, std::uint8_t> cases[] = {{0, 1}, {1, 1}, {3, 3}, {4, 4}, {5, 4}, {200, 4}};
  for (auto [speed, sent] : cases) {
    ASSERT_TRUE(
        set_effect(device, kLogo, effect::Reactive{static_cast<std::uint8_t>(speed), {}}).has_value());
    // Arguments start at byte 9 and the speed is the fifth of them.
    EXPECT_EQ(virtual_mouse::sent().back()[9 + 4], sent) << speed;
  }
}

TEST_F(Lighting, NagaTrinityStaticTakesTwoRequests) {
  Device device = open_only(kNagaTrinity);
  ASSERT_TRUE(set_effect(device, kMatrix, effect::Static{{0xff, 0x80, 0x00}}).has_value());
  // The second size, 0x0e, is 14: five leading bytes and the same colour three times.
  EXPECT_EQ(request_summaries(14), (std::vector<std::string>{
                              "1f 06 0f 02 00 00 08 00 00 00 00 00 00 00 00 00 00 00",
                              "1f 0e 0f 03 00 00 00 00 02 ff 80 00 ff 80 00 ff 80 00",
                          }));
  // Its brightness requests carry a transaction id of their own.
  ASSERT_TRUE(get_brightness(device, kMatrix).has_value());
  ASSERT_TRUE(set_brightness(device, kMatrix, 9).has_value());
  // Entries 0 and 1 are the two effect requests above.
  EXPECT_EQ(request_summaries(3)[2], "3f 03 0f 84 01 00 00");
  EXPECT_EQ(request_summaries(3)[3], "3f 03 0f 04 01 00 09");
}

TEST_F(Lighting, NagaTrinityStopsAfterAFailedFirstRequest) {
  Device device = open_only(kNagaTrinity);
  virtual_mouse::add_fault({virtual_mouse::FaultKind::Status, "", "", 0, 0x03});
  auto set = set_effect(device, kMatrix, effect::Static{{1, 2, 3}});
  ASSERT_FALSE(set.has_value());
  EXPECT_EQ(set.error().kind(), Error::Kind::CommandFailed);
  // The failed request is in the log too, so a count of 1 means the second was not sent.
  EXPECT_EQ(virtual_mouse::sent().size(), 1u);
}

TEST_F(Lighting, UnsupportedEffectsAndModelsSendNothing) {
  add(kNagaTrinity, 0, "/dev/hidraw0");
  add(kBasiliskV3, 0, "/dev/hidraw1");
  add(kEssential, 0, "/dev/hidraw2");
  add(kDeathAdderV3, 0, "/dev/hidraw3");
  Device naga = open(kNagaTrinity);
  Device basilisk = open(kBasiliskV3);
  Device essential = open(kEssential);
  Device deathadder = open(kDeathAdderV3);
  struct Case {
    const char* call;
    Result<void> result;
  };
  // These calls run while the array is built, not in the loop, so they are all done before the log
  // is checked.
  const Case cases[] = {
      {"naga spectrum", set_effect(naga, kMatrix, effect::Spectrum{})},
      {"basilisk none", set_effect(basilisk, kLogo, effect::None{})},
      {"essential breath-dual", set_effect(essential, kLogo, effect::BreathDual{})},
      {"essential reactive", set_effect(essential, kLogo, effect::Reactive{})},
      {"no lighting: effect", set_effect(deathadder, kLogo, effect::Static{})},
      {"no lighting: set brightness", set_brightness(deathadder, kLogo, 1)},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result.has_value()) << c.call;
    EXPECT_EQ(c.result.error().kind(), Error::Kind::CommandNotSupported) << c.call;
  }
  auto brightness = get_brightness(deathadder, kLogo);
  ASSERT_FALSE(brightness.has_value());
  EXPECT_EQ(brightness.error().kind(), Error::Kind::CommandNotSupported);
  EXPECT_TRUE(virtual_mouse::sent().empty());

  // A supported effect on one of the same devices does reach the log, so the empty log above is
  // due to the refusals.
  ASSERT_TRUE(set_effect(basilisk, kScroll, effect::Spectrum{}).has_value());
  EXPECT_EQ(request_summaries(3).back(), "1f 06 0f 02 01 01 03");
}

}  // namespace
}  // namespace mirel::hid

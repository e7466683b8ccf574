/*
 * Checks battery status, low-battery threshold and idle timeout against a virtual mouse, including
 * the conversion between stored bytes and percent or seconds. A battery status is put together
 * from three requests, for level, charging and threshold, and the first failure ends the sequence.
 * Writes are followed by reads in some tests, so the mouse has to keep what was written. The
 * refusal test runs calls on three models with different capabilities and expects an empty log
 * until a valid call is made at the end.
 */
#include "power.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "library_fixture.h"
#include "virtual_mouse.h"

namespace mirel::hid {
namespace {

using mirel::testing::error_of;
using mirel::testing::hex_prefix;
using mirel::testing::request_summaries;

constexpr std::uint16_t kLancehead2018 = 0x006f;  // battery txn 0x1f, idle txn 0xff
constexpr std::uint16_t kOrochiChroma = 0x0048;   // idle but no battery
constexpr std::uint16_t kViperMini = 0x008a;      // neither

class Power : public mirel::testing::LibraryTest {
 protected:
  // The path is fixed, so this helps only tests whose device is at /dev/hidraw0.
  void reply(std::uint8_t cmd, const std::vector<std::uint8_t>& args) {
    virtual_mouse::set_reply("/dev/hidraw0", 0x07, cmd, args);
  }
};

TEST_F(Power, BatteryLevelRoundsToTheNearestPercent) {
  Device device = open_only(kLancehead2018);
  // The level is raw * 100 / 255, rounded. 2 gives 0.78 and becomes 1, and 254 gives 99.6 and
  // becomes 100; dropping the fraction would fail on both.
  const std::pair<int, int> cases[] = {{0, 0},    {1, 0},    {2, 1},     {12, 5},    {63, 25},
                                       {127, 50}, {128, 50}, {254, 100}, {255, 100}};
  for (auto [raw, percent] : cases) {
    reply(0x80, {0x00, static_cast<std::uint8_t>(raw)});
    auto status = get_battery_status(device);
    ASSERT_TRUE(status.has_value()) << "raw " << raw;
    EXPECT_EQ(status->level_percent, percent) << "raw " << raw;
  }
}

TEST_F(Power, BatteryStatusIsThreeRequestsInOrder) {
  Device device = open_only(kLancehead2018);
  // Level and charging are in the second reply byte, the threshold in the first. 0xbf is 191, or
  // 74.9 %, and 0x26 is 38, or 14.9 %, which round to 75 and 15.
  reply(0x80, {0x00, 0xbf});
  reply(0x84, {0x00, 0x02});  // any non-zero byte means charging
  reply(0x81, {0x26});
  auto status = get_battery_status(device);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (BatteryStatus{75, true, 15}));
  EXPECT_EQ(request_summaries(0), (std::vector<std::string>{"1f 02 07 80", "1f 02 07 84", "1f 01 07 81"}));

  reply(0x84, {0x00, 0x00});
  EXPECT_FALSE(get_battery_status(device)->charging);
}

TEST_F(Power, BatteryStatusStopsAtTheFirstFailure) {
  struct Case {
    std::uint8_t failing_cmd;
    std::size_t sent;
  };
  for (const Case c : {Case{0x80, 1}, Case{0x84, 2}, Case{0x81, 3}}) {
    SCOPED_TRACE(c.failing_cmd);
    // Clear the log and the fault of the previous round, or they would spoil this round's count.
    virtual_mouse::reset();
    Device device = open_only(kLancehead2018);
    // The fault is tied to one command, so the requests before it succeed. The failing request is
    // counted as sent, which is why a fault on the first one gives 1 and not 0.
    virtual_mouse::add_fault({virtual_mouse::FaultKind::Status, "", "", 0, 0x04,
                              virtual_mouse::Command{0x07, c.failing_cmd, std::nullopt}});
    auto status = get_battery_status(device);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().kind(), Error::Kind::CommandTimeout);
    EXPECT_EQ(virtual_mouse::sent().size(), c.sent);
  }
}

TEST_F(Power, ThresholdIsStoredRoundedAndClamped) {
  Device device = open_only(kLancehead2018);
  // The byte is percent * 255 / 100, rounded and then kept within 0x0c to 0x3f. 10 gives 25.5 and
  // is stored as 26, 0x1a. 4 gives 10 and is raised to 12, while 25 gives 64 and is lowered to 63.
  // Higher percentages also end at 0x3f, without an error.
  const std::pair<int, std::uint8_t> cases[] = {{0, 0x0c},  {4, 0x0c},  {5, 0x0d},  {10, 0x1a},
                                                {20, 0x33}, {24, 0x3d}, {25, 0x3f}, {100, 0x3f}};
  for (auto [percent, stored] : cases) {
    ASSERT_TRUE(set_low_battery_threshold(device, static_cast<std::uint8_t>(percent)).has_value());
    const auto& sent = virtual_mouse::sent().back();
    EXPECT_EQ(hex_prefix(sent, 9), "00 00 1f 00 00 00 01 07 01") << percent;
    EXPECT_EQ(sent[9], stored) << percent;
    EXPECT_EQ(threshold_byte(static_cast<std::uint8_t>(percent)), stored) << percent;
  }
  // What is stored is what the next read returns, in percent.
  EXPECT_EQ(get_battery_status(device)->threshold_percent, 25);
}

TEST_F(Power, ThresholdByteIsTheStoredByteAsItIs) {
  Device device = open_only(kLancehead2018);
  reply(0x81, {0x27});  // 15 %, as 0x26 is too
  auto raw = get_threshold_byte(device);
  ASSERT_TRUE(raw.has_value());
  // 0x27 is 15.3 % and 0x26 is 14.9 %, so only the raw byte can tell them apart.
  EXPECT_EQ(*raw, 0x27);
  EXPECT_EQ(request_summaries(1), (std::vector<std::string>{"1f 01 07 81 00"}));
}

TEST_F(Power, IdleTimeoutIsBigEndianSeconds) {
  Device device = open_only(kLancehead2018);
  // 60 and 900 are the ends of the allowed range, sent as 0x003c and 0x0384.
  EXPECT_TRUE(set_idle_timeout(device, 60).has_value());
  EXPECT_TRUE(set_idle_timeout(device, 900).has_value());
  EXPECT_EQ(request_summaries(2), (std::vector<std::string>{"ff 02 07 03 00 3c", "ff 02 07 03 03 84"}));
  auto seconds = get_idle_timeout(device);
  ASSERT_TRUE(seconds.has_value());
  EXPECT_EQ(*seconds, 900);
  EXPECT_EQ(request_summaries(0).back(), "ff 02 07 83");
}

TEST_F(Power, RefusalsSendNothing) {
  add(kViperMini, 0, "/dev/hidraw0");
  add(kOrochiChroma, 0, "/dev/hidraw1");
  add(kLancehead2018, 0, "/dev/hidraw2");
  Device viper = open(kViperMini);
  Device orochi = open(kOrochiChroma);
  Device lancehead = open(kLancehead2018);
  struct Case {
    const char* call;
    std::function<std::optional<Error>()> run;
    Error::Kind kind;
    std::string_view text;
  };
  constexpr auto kUnsupported = Error::Kind::CommandNotSupported;
  constexpr auto kInvalid = Error::Kind::InvalidArgument;
  // The lambdas refer to the devices above and run only in the loop. The same value can fail in
  // two ways: 59 seconds is unsupported on the viper but an invalid argument on the orochi, which
  // has an idle timeout.
  const Case cases[] = {
      {"battery without battery", [&] { return error_of(get_battery_status(viper)); }, kUnsupported, ""},
      {"threshold byte without battery", [&] { return error_of(get_threshold_byte(orochi)); },
       kUnsupported, ""},
      {"threshold without battery", [&] { return error_of(set_low_battery_threshold(orochi, 20)); },
       kUnsupported, ""},
      // the capability is checked before the range
      {"threshold 150 without battery",
       [&] { return error_of(set_low_battery_threshold(viper, 150)); }, kUnsupported, ""},
      {"threshold 101", [&] { return error_of(set_low_battery_threshold(lancehead, 101)); }, kInvalid,
       "threshold percent must be 0..=100"},
      {"idle without idle", [&] { return error_of(get_idle_timeout(viper)); }, kUnsupported, ""},
      {"idle 59 without idle", [&] { return error_of(set_idle_timeout(viper, 59)); }, kUnsupported, ""},
      {"idle 59", [&] { return error_of(set_idle_timeout(orochi, 59)); }, kInvalid,
       "idle seconds out of range"},
      {"idle 901", [&] { return error_of(set_idle_timeout(lancehead, 901)); }, kInvalid,
       "idle seconds out of range"},
  };
  for (const Case& c : cases) {
    const std::optional<Error> error = c.run();
    ASSERT_TRUE(error.has_value()) << c.call;
    EXPECT_EQ(error->kind(), c.kind) << c.call;
    // The empty texts of the unsupported cases are placeholders and are not compared.
    if (c.kind == kInvalid) {
      EXPECT_EQ(error->message(), "invalid argument: " + std::string(c.text)) << c.call;
    }
  }
  EXPECT_TRUE(virtual_mouse::sent().empty());
  // A model with idle but no battery still has its idle timeout.
  EXPECT_TRUE(set_idle_timeout(orochi, 300).has_value());
}

}  // namespace
}  // namespace mirel::hid

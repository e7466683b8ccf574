/*
 * Checks how DPI, DPI stages and polling rate are turned into requests and read back from replies
 * of a virtual mouse. Raw requests are compared by byte: transaction id at 2, size, class and
 * command at 6 to 8, arguments from 9 and a checksum at 89. A read uses the command of its write
 * plus 0x80, as in 05 and 85. Refusals come in a fixed order, a missing capability before a bad
 * value, and leave the log empty. Some tests write first and then read, relying on the mouse to
 * keep what was written.
 */
#include "performance.h"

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

constexpr std::uint16_t kDeathAdderV2Lite = 0x00a1;  // dpi and polling txn 0x1f, max 8500
constexpr std::uint16_t kViperMini = 0x008a;         // txn 0xff, max 8500, 5 stages
constexpr std::uint16_t kAbyssus2000 = 0x005e;       // 1 stage
constexpr std::uint16_t kOrochi2011 = 0x0013;        // no capability at all
constexpr std::uint16_t kDeathAdderV3 = 0x00b2;      // dpi but no polling

class Performance : public mirel::testing::LibraryTest {
 protected:
  // A failed ASSERT leaves only this helper, so error() is not read on a success but the calling
  // test goes on. Callers pass the text without its "invalid argument: " prefix.
  void expect_invalid(const Result<void>& result, const char* text) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), Error::Kind::InvalidArgument);
    EXPECT_EQ(result.error().message(), std::string("invalid argument: ") + text);
  }
};

TEST_F(Performance, SetDpiSendsBothAxesBigEndian) {
  Device device = open_only(kDeathAdderV2Lite);
  ASSERT_TRUE(set_dpi(device, 800, 800).has_value());
  ASSERT_EQ(virtual_mouse::sent().size(), 1u);
  const auto& buffer = virtual_mouse::sent()[0];
  // 800 is 0x0320, sent high byte first.
  EXPECT_EQ(hex_prefix(buffer, 14), "00 00 1f 00 00 00 07 04 05 01 03 20 03 20");
  // The checksum is the XOR of the bytes from the size on, without the transaction id. The equal
  // axes cancel out, which leaves 07 ^ 04 ^ 05 ^ 01 = 07.
  EXPECT_EQ(buffer[89], 0x07);
}

TEST_F(Performance, SetDpiChecksTheModelRangeBeforeSending) {
  Device device = open_only(kViperMini);
  // One axis at a time is one step outside 100 to 8500, so a check that forgets an axis or a limit
  // fails here.
  expect_invalid(set_dpi(device, 99, 800), "DPI out of range for this device");
  expect_invalid(set_dpi(device, 800, 99), "DPI out of range for this device");
  expect_invalid(set_dpi(device, 8501, 800), "DPI out of range for this device");
  expect_invalid(set_dpi(device, 800, 8501), "DPI out of range for this device");
  EXPECT_TRUE(virtual_mouse::sent().empty());

  // Both limits are themselves allowed: 100 is 0x0064 and 8500 is 0x2134.
  ASSERT_TRUE(set_dpi(device, 100, 100).has_value());
  ASSERT_TRUE(set_dpi(device, 8500, 8500).has_value());
  ASSERT_EQ(virtual_mouse::sent().size(), 2u);
  EXPECT_EQ(hex_prefix(virtual_mouse::sent()[0], 14), "00 00 ff 00 00 00 07 04 05 01 00 64 00 64");
  EXPECT_EQ(hex_prefix(virtual_mouse::sent()[1], 14), "00 00 ff 00 00 00 07 04 05 01 21 34 21 34");
}

TEST_F(Performance, GetDpiReadsXThenY) {
  Device device = open_only(kViperMini);
  // 0x0640 is 1600 and 0x0320 is 800. The axes differ so that swapping them would be noticed.
  virtual_mouse::set_reply("/dev/hidraw0", 0x04, 0x85, {0x01, 0x06, 0x40, 0x03, 0x20});
  auto dpi = get_dpi(device);
  ASSERT_TRUE(dpi.has_value());
  EXPECT_EQ(*dpi, (Dpi{1600, 800}));
  EXPECT_EQ(hex_prefix(virtual_mouse::sent()[0], 10), "00 00 ff 00 00 00 07 04 85 01");

  // After a write the mouse answers with the written value, no longer with the reply set above.
  ASSERT_TRUE(set_dpi(device, 2400, 2400).has_value());
  EXPECT_EQ(*get_dpi(device), (Dpi{2400, 2400}));
}

TEST_F(Performance, PollingRateCodes) {
  Device device = open_only(kDeathAdderV2Lite);
  struct Case {
    std::uint16_t hz;
    std::uint8_t code;
  };
  // The code is 1000 divided by the rate, so 500 Hz gives 2 and 125 Hz gives 8.
  for (const Case c : {Case{1000, 0x01}, Case{500, 0x02}, Case{125, 0x08}}) {
    ASSERT_TRUE(set_polling_rate(device, c.hz).has_value());
    // Look at the write before get_polling_rate() runs, because the last entry is the read after
    // that.
    const auto& sent = virtual_mouse::sent().back();
    EXPECT_EQ(hex_prefix(sent, 9), "00 00 1f 00 00 00 01 00 05");
    EXPECT_EQ(sent[9], c.code) << c.hz;
    auto read = get_polling_rate(device);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.hz);
  }
  const auto& read_request = virtual_mouse::sent().back();
  EXPECT_EQ(hex_prefix(read_request, 10), "00 00 1f 00 00 00 01 00 85 00");
  EXPECT_EQ(read_request[89], 0x84);
}

TEST_F(Performance, PollingRateRefusals) {
  Device device = open_only(kDeathAdderV2Lite);
  // By the same division 250 Hz would be code 4, but the rate is refused here and code 4 is
  // refused in the reply below.
  expect_invalid(set_polling_rate(device, 250), "polling rate not supported by this device");
  expect_invalid(set_polling_rate(device, 0), "polling rate not supported by this device");
  EXPECT_TRUE(virtual_mouse::sent().empty());

  virtual_mouse::set_reply("/dev/hidraw0", 0x00, 0x85, {0x04});
  auto read = get_polling_rate(device);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), "invalid argument: device returned unknown polling rate code");
}

TEST_F(Performance, MissingCapabilitySendsNothing) {
  add(kOrochi2011, 0, "/dev/hidraw0");
  add(kDeathAdderV3, 0, "/dev/hidraw1");
  Device orochi = open(kOrochi2011);
  Device deathadder = open(kDeathAdderV3);
  const Dpi stage{800, 800};
  struct Case {
    const char* call;
    std::function<std::optional<Error>()> run;
  };
  // The calls return different Result types, so error_of() brings them down to an optional Error
  // that one loop can check.
  const Case cases[] = {
      {"get_dpi", [&] { return error_of(get_dpi(orochi)); }},
      {"set_dpi", [&] { return error_of(set_dpi(orochi, 800, 800)); }},
      {"get_dpi_stages", [&] { return error_of(get_dpi_stages(orochi)); }},
      {"set_dpi_stages", [&] { return error_of(set_dpi_stages(orochi, 1, {&stage, 1})); }},
      {"get_polling_rate", [&] { return error_of(get_polling_rate(orochi)); }},
      {"set_polling_rate", [&] { return error_of(set_polling_rate(orochi, 1000)); }},
      {"get_polling_rate without polling",
       [&] { return error_of(get_polling_rate(deathadder)); }},
      // the capability is checked before the rate
      {"set_polling_rate without polling",
       [&] { return error_of(set_polling_rate(deathadder, 250)); }},
  };
  for (const Case& c : cases) {
    const std::optional<Error> error = c.run();
    ASSERT_TRUE(error.has_value()) << c.call;
    EXPECT_EQ(error->kind(), Error::Kind::CommandNotSupported) << c.call;
  }
  EXPECT_TRUE(virtual_mouse::sent().empty());
}

TEST_F(Performance, SetDpiStagesWritesFixedRecords) {
  add(kDeathAdderV2Lite);
  Device device = open(kDeathAdderV2Lite);
  const Dpi stages[] = {{800, 800}, {1600, 1600}};
  ASSERT_TRUE(set_dpi_stages(device, 2, stages).has_value());
  const auto& buffer = virtual_mouse::sent().at(0);
  // Size 0x26 is 38 bytes: 3 for the header and 5 records of 7, although only two stages are
  // given.
  EXPECT_EQ(hex_prefix(buffer, 9), "00 00 1f 00 00 00 26 04 06");
  // hex_prefix() uses three characters per byte, so substr(27) drops the first 9 bytes. 26 is
  // those 9, the 3 header bytes and two records of 7. The active stage counts from 1, the index in
  // a record from 0.
  EXPECT_EQ(hex_prefix(buffer, 26).substr(27),
            "01 02 02 "                // store, active, count
            "00 03 20 03 20 00 00 "    // stage 0
            "01 06 40 06 40 00 00");   // stage 1
  // The unused records and everything after them up to the checksum must be zero.
  for (std::size_t i = 26; i < 89; ++i) EXPECT_EQ(buffer[i], 0) << "byte " << i;
  EXPECT_EQ(buffer[89], 0x24);
}

TEST_F(Performance, SetDpiStagesChecksInOrder) {
  add(kViperMini, 0, "/dev/hidraw0");
  add(kAbyssus2000, 0, "/dev/hidraw1");
  Device viper = open(kViperMini);
  Device abyssus = open(kAbyssus2000);
  const std::vector<Dpi> two = {{800, 800}, {1600, 1600}};
  const std::vector<Dpi> six(6, Dpi{800, 800});
  struct Case {
    Device* device;
    std::uint8_t active;
    std::vector<Dpi> stages;
    const char* text;
  };
  // The count is checked first, then the active stage, then the DPI values. An empty list with
  // active stage 1 breaks the first two rules and must report the count. The active stage is
  // limited by the stages given, so 3 fails with two stages even on a model that takes five.
  const Case cases[] = {
      {&viper, 1, {}, "stage count out of range"},
      {&viper, 1, six, "stage count out of range"},
      {&abyssus, 1, two, "stage count out of range"},
      {&viper, 0, two, "active stage out of range"},
      {&viper, 3, two, "active stage out of range"},
      {&viper, 3, {{99, 800}, {800, 800}}, "active stage out of range"},  // active checked first
      {&viper, 1, {{800, 800}, {800, 8501}}, "stage DPI out of range"},
      {&viper, 1, {{99, 800}}, "stage DPI out of range"},
  };
  for (const Case& c : cases) {
    expect_invalid(set_dpi_stages(*c.device, c.active, c.stages), c.text);
  }
  EXPECT_TRUE(virtual_mouse::sent().empty());
  // One stage is within this model's limit, and its axes may differ.
  EXPECT_TRUE(set_dpi_stages(abyssus, 1, std::vector<Dpi>{{100, 2000}}).has_value());
}

TEST_F(Performance, GetDpiStagesReadsAtMostElevenRecords) {
  Device device = open_only(kViperMini);
  // The header gives active stage 7 and a count of 12, more records than the reply has room for.
  std::vector<std::uint8_t> args = {0x01, 0x07, 12};
  for (std::uint8_t k = 0; k < 12; ++k) {
    const std::uint16_t value = static_cast<std::uint16_t>(100 * (k + 1));
    args.insert(args.end(), {k, std::uint8_t(value >> 8), std::uint8_t(value & 0xff),
                             std::uint8_t(value >> 8), std::uint8_t(value & 0xff), 0, 0});
  }
  // Eleven records take 3 + 11 * 7 = 80 bytes, and twelve would take 87. Record k holds 100 * (k +
  // 1), so the last one read is 1100.
  args.resize(80);  // the twelfth record does not fit
  virtual_mouse::set_reply("/dev/hidraw0", 0x04, 0x86, args);
  auto stages = get_dpi_stages(device);
  ASSERT_TRUE(stages.has_value());
  EXPECT_EQ(stages->active, 7);
  ASSERT_EQ(stages->stages.size(), 11u);
  EXPECT_EQ(stages->stages.front(), (Dpi{100, 100}));
  EXPECT_EQ(stages->stages.back(), (Dpi{1100, 1100}));
  EXPECT_TRUE(stages->laid_out_as_written);
  EXPECT_EQ(hex_prefix(virtual_mouse::sent()[0], 10), "00 00 ff 00 00 00 26 04 86 01");

  // Records that set_dpi_stages would not write back byte for byte.
  const std::vector<std::uint8_t> odd_records[] = {
      {0x01, 0x01, 1, /*index*/ 0x01, 0x03, 0x20, 0x03, 0x20, 0x00, 0x00},
      {0x01, 0x01, 1, 0x00, 0x03, 0x20, 0x03, 0x20, 0x00, /*spare*/ 0x01},
      {0x01, 0x01, 2, 0x00, 0x03, 0x20, 0x03, 0x20, 0x00, 0x00,
       /*index*/ 0x00, 0x06, 0x40, 0x06, 0x40, 0x00, 0x00},
  };
  for (std::size_t i = 0; i < std::size(odd_records); ++i) {
    // The tables start at index 1, have a non-zero spare byte, and repeat index 0. Reading them
    // still succeeds and only the flag turns false.
    virtual_mouse::set_reply("/dev/hidraw0", 0x04, 0x86, odd_records[i]);
    auto read = get_dpi_stages(device);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->laid_out_as_written) << "table " << i;
  }

  virtual_mouse::set_reply("/dev/hidraw0", 0x04, 0x86, {0x01, 0x04, 0});
  auto empty = get_dpi_stages(device);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->stages.empty());
  // The active stage is passed on as received, even with no record for it to point to.
  EXPECT_EQ(empty->active, 4);
}

TEST_F(Performance, StagesWrittenAreReadBack) {
  Device device = open_only(kViperMini);
  // The middle stage has unequal axes, so swapping them on one side only would show. Active stage
  // 3 is the highest that three stages allow.
  const Dpi stages[] = {{400, 400}, {800, 1200}, {3200, 3200}};
  ASSERT_TRUE(set_dpi_stages(device, 3, stages).has_value());
  auto read = get_dpi_stages(device);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->active, 3);
  EXPECT_EQ(read->stages, (std::vector<Dpi>(std::begin(stages), std::end(stages))));
}

}  // namespace
}  // namespace mirel::hid

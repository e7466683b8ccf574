/*
 * Checks the path from a typed selector or a device list to an open mouse. Selector text is parsed
 * into a vendor and product pair, enumerate filters the list down to catalogue models, and
 * Device::open_first opens one of them. The Discovery tests first fill a virtual device list, and
 * may refuse chosen node paths, so the result depends only on those entries, their interfaces and
 * the refusals.
 */
#include "discovery.h"

#include <gtest/gtest.h>

#include <clocale>

#include "library_fixture.h"
#include "virtual_mouse.h"

namespace mirel::hid {
namespace {

using virtual_mouse::SerialKind;

// White space is trimmed around each half, not just around the whole text, and each half may carry
// its own sign and prefix. Leading zeros don't count against the range: "00001532" has eight
// digits but still fits 16 bits.
TEST(ParseVidPid, AcceptsHexInItsUsualForms) {
  const char* forms[] = {
      "1532:008a",
      "0x1532:0x008A",
      " 1532 :\t8a ",
      "\u00a01532\u3000:008a\u2028",  // Unicode white space counts too
      "+1532:008a",
      "00001532:008a",
      "0X1532:+8a",
  };
  for (const char* form : forms) {
    auto ids = parse_vid_pid(form);
    ASSERT_TRUE(ids.has_value()) << form;
    EXPECT_EQ(ids->vid, 0x1532) << form;
    EXPECT_EQ(ids->pid, 0x008a) << form;
  }
}

// Text without a colon gets its own message; once there is a colon, a bad half on either side
// gives the hex one. "12345" is refused because 0x12345 exceeds 0xffff, and "0x 1532" because
// white space inside a half is not trimmed.
TEST(ParseVidPid, RefusesMalformedSelectors) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"1532", "invalid argument: expected VID:PID"},
      {"", "invalid argument: expected VID:PID"},
      {"1532:", "invalid argument: expected hex VID:PID"},
      {":008a", "invalid argument: expected hex VID:PID"},
      {"1532:0x", "invalid argument: expected hex VID:PID"},
      {"12345:008a", "invalid argument: expected hex VID:PID"},
      {"1532:008a:00", "invalid argument: expected hex VID:PID"},
      {"15 32:008a", "invalid argument: expected hex VID:PID"},
      {"0x 1532:008a", "invalid argument: expected hex VID:PID"},
      {"-1:008a", "invalid argument: expected hex VID:PID"},
      {"+:008a", "invalid argument: expected hex VID:PID"},
      {"++1532:008a", "invalid argument: expected hex VID:PID"},
      {"1532:0xx8a", "invalid argument: expected hex VID:PID"},
      {"g532:008a", "invalid argument: expected hex VID:PID"},
  };
  for (const Case& c : cases) {
    auto ids = parse_vid_pid(c.text);
    ASSERT_FALSE(ids.has_value()) << c.text;
    EXPECT_EQ(ids.error().kind(), Error::Kind::InvalidArgument);
    EXPECT_EQ(ids.error().message(), c.message) << c.text;
  }
}

class Discovery : public mirel::testing::LibraryTest {};

// Eight entries go in and five come out. Interface 1 of the Viper Mini, the other vendor's device
// and the unlisted product 0x0fff are dropped. The repeated hidraw0 entry is kept twice, as
// enumerate does not merge duplicates.
TEST_F(Discovery, EnumerateKeepsSupportedModelsOnTheirInterfaceInListOrder) {
  virtual_mouse::add_entry({"/dev/hidraw0", 0x1532, 0x008a, 0, SerialKind::Text, "PM123"});
  virtual_mouse::add_entry({"/dev/hidraw0", 0x1532, 0x008a, 0, SerialKind::Text, "PM123"});
  virtual_mouse::add_entry({"/dev/hidraw1", 0x1532, 0x008a, 1, SerialKind::Text, "PM123"});
  virtual_mouse::add_entry({"/dev/hidraw2", 0x046d, 0xc52b, 0, SerialKind::Text, "K1"});
  virtual_mouse::add_entry({"/dev/hidraw3", 0x1532, 0x0fff, 0, SerialKind::Empty, ""});
  // Three entries of one model differ only in their serial: an empty one stays an empty string,
  // while an absent one and one that cannot be converted both become nullopt.
  virtual_mouse::add_entry({"/dev/hidraw4", 0x1532, 0x0020, 0, SerialKind::Empty, ""});
  virtual_mouse::add_entry({"/dev/hidraw5", 0x1532, 0x0020, 0, SerialKind::Absent, ""});
  virtual_mouse::add_entry({"/dev/hidraw6", 0x1532, 0x0020, 0, SerialKind::Unconvertible, ""});

  const std::vector<DeviceEntry> entries = enumerate(devices());
  // Must stop the test on failure, since the lines below index up to entries[4].
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].spec->name, "Razer Viper Mini");
  EXPECT_EQ(entries[0].serial, "PM123");
  EXPECT_EQ(entries[0].interface, 0);
  EXPECT_EQ(entries[1].spec->name, "Razer Viper Mini");
  EXPECT_EQ(entries[2].spec->name, "Razer Abyssus 1800");
  EXPECT_EQ(entries[2].serial, "");
  EXPECT_EQ(entries[3].serial, std::nullopt);
  EXPECT_EQ(entries[4].serial, std::nullopt);
}

TEST_F(Discovery, EnumerateConvertsNonAsciiSerialsUnderAUtf8Locale) {
  virtual_mouse::add_entry({"/dev/hidraw0", 0x1532, 0x008a, 0, SerialKind::Text, "Zürich-€-😀"});
  // Copied into a string because a later setlocale call may overwrite the text that the returned
  // pointer refers to.
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const std::vector<DeviceEntry> entries = enumerate(devices());
  // Restored before the assertions, so that a failing one cannot return early and leave the
  // process in the UTF-8 locale for later tests.
  std::setlocale(LC_CTYPE, previous.c_str());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].serial, "Zürich-€-😀");
}

TEST_F(Discovery, EnumerateOfAnEmptyListIsEmpty) { EXPECT_TRUE(enumerate(devices()).empty()); }

// The Viper Mini is added first, yet the Abyssus 1800 opens because its catalogue row comes
// earlier.
TEST_F(Discovery, OpenFirstFollowsCatalogueOrderNotListOrder) {
  add(0x008a);  // Viper Mini, row 102
  add(0x0020);  // Abyssus 1800, row 1
  auto device = Device::open_first(devices());
  ASSERT_TRUE(device.has_value()) << device.error().message();
  EXPECT_EQ(device->spec().name, "Razer Abyssus 1800");
}

TEST_F(Discovery, OpenFirstSkipsAModelThatCannotBeOpened) {
  add(0x0020, 0, "/dev/hidraw0");
  add(0x008a, 0, "/dev/hidraw1");
  virtual_mouse::refuse_open(
      "/dev/hidraw0", "Failed to open a device with path '/dev/hidraw0': Permission denied");
  auto device = Device::open_first(devices());
  ASSERT_TRUE(device.has_value()) << device.error().message();
  EXPECT_EQ(device->spec().name, "Razer Viper Mini");
}

// The Abyssus is tried first and fails with a permission error, then the Viper Mini with "No such
// device". Disconnected therefore shows that the later failure replaced the earlier one.
TEST_F(Discovery, OpenFirstReportsTheLastFailure) {
  add(0x0020, 0, "/dev/hidraw0");
  add(0x008a, 0, "/dev/hidraw1");
  virtual_mouse::refuse_open(
      "/dev/hidraw0", "Failed to open a device with path '/dev/hidraw0': Permission denied");
  virtual_mouse::refuse_open(
      "/dev/hidraw1", "Failed to open a device with path '/dev/hidraw1': No such device");
  auto device = Device::open_first(devices());
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().kind(), Error::Kind::Disconnected);
}

// The model is in the list but not on its own interface, so the error names its real product id,
// 008a.
TEST_F(Discovery, OpenFirstReportsAModelPresentOnlyOnAnotherInterface) {
  add(0x008a, 1);
  auto device = Device::open_first(devices());
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().message(),
            "no Razer device with VID:PID 1532:008a found on this system");
}

TEST_F(Discovery, OpenFirstWithoutSupportedMice) {
  add(0x0fff);  // Razer, but not in the catalogue
  virtual_mouse::add_entry({"/dev/hidraw9", 0x046d, 0xc52b, 0, SerialKind::Empty, ""});
  auto device = Device::open_first(devices());
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().kind(), Error::Kind::DeviceNotFound);
  // With no catalogue model in the list there is no product to name, so the id reads 0000.
  EXPECT_EQ(device.error().message(),
            "no Razer device with VID:PID 1532:0000 found on this system");
  EXPECT_EQ(virtual_mouse::open_count(), 0);
}

}  // namespace
}  // namespace mirel::hid

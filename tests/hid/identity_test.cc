/*
 * Checks the firmware and serial reads against a virtual mouse, and the UTF-8 decoder without any
 * device. A device test opens the mouse, prepares a reply or a fault, makes the library call and
 * looks at the result, at the raw request in sent(), or at both. In a raw request byte 2 is the
 * transaction id, bytes 6 to 8 are size, class and command, and the arguments start at byte 9.
 */
#include "identity.h"

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "utf8.h"
#include "virtual_mouse.h"

namespace mirel::hid {
namespace {

using mirel::testing::error_of;
using mirel::testing::hex_prefix;
using mirel::testing::request_summaries;

constexpr std::uint16_t kNagaX = 0x0096;  // firmware txn 0x1f, serial txn 0x08

class Identity : public mirel::testing::LibraryTest {};

TEST_F(Identity, FirmwareIsMajorAndMinor) {
  Device device = open_only(kNagaX);
  // The reply bytes are plain binary numbers, so 0x0a is minor version 10.
  virtual_mouse::set_reply("/dev/hidraw0", 0x00, 0x81, {0x01, 0x0a});
  auto firmware = get_firmware(device);
  ASSERT_TRUE(firmware.has_value());
  EXPECT_EQ(*firmware, (FirmwareVersion{1, 10}));
  EXPECT_EQ(hex_prefix(virtual_mouse::sent()[0], 9), "00 00 1f 00 00 00 02 00 81");
}

TEST_F(Identity, SerialRequestCarriesItsOwnTransactionId) {
  Device device = open_only(kNagaX);
  ASSERT_TRUE(get_serial(device).has_value());
  // Size 0x16 is the 22 bytes of the serial. The id is 08 where the firmware request on the same
  // model has 1f, so one id per device would not do.
  EXPECT_EQ(hex_prefix(virtual_mouse::sent()[0], 9), "00 00 08 00 00 00 16 00 82");
}

TEST_F(Identity, SerialIsCutAtTheFirstZeroWithinTwentyTwoBytes) {
  Device device = open_only(kNagaX);
  using Bytes = std::vector<std::uint8_t>;
  Bytes twenty_three(23, 'A');
  // The last byte differs so that reading one byte too many would show up as a trailing Z.
  twenty_three.back() = 'Z';
  struct Case {
    const char* name;
    Bytes reply;
    std::string serial;
  };
  const Case cases[] = {
      {"zero first byte", {0x00, 'P', 'M'}, ""},
      {"bytes after the zero are ignored", {'P', 'M', 0x00, 'X', 'Y'}, "PM"},
      {"22 bytes without a zero, the 23rd ignored", twenty_three, std::string(22, 'A')},
      {"blanks are kept", {' ', 'P', 'M', ' '}, " PM "},
      {"ill-formed UTF-8 is replaced", {'P', 0xff, 'M'}, "P\xef\xbf\xbdM"},
  };
  for (const Case& c : cases) {
    virtual_mouse::set_reply("/dev/hidraw0", 0x00, 0x82, c.reply);
    auto serial = get_serial(device);
    ASSERT_TRUE(serial.has_value()) << c.name;
    EXPECT_EQ(*serial, c.serial) << c.name;
  }
}

TEST_F(Identity, FailuresPassThrough) {
  Device device = open_only(kNagaX);
  // Added once, this fault answers both calls below.
  virtual_mouse::add_fault({virtual_mouse::FaultKind::Status, "", "", 0, 0x04});
  auto firmware = get_firmware(device);
  ASSERT_FALSE(firmware.has_value());
  EXPECT_EQ(firmware.error().kind(), Error::Kind::CommandTimeout);
  auto serial = get_serial(device);
  ASSERT_FALSE(serial.has_value());
  EXPECT_EQ(serial.error().kind(), Error::Kind::CommandTimeout);
}

TEST(DecodeUtf8Lossy, OneReplacementPerMaximalIllFormedSubpart) {
  const std::string kR = "\xef\xbf\xbd";  // U+FFFD
  struct Case {
    std::string bytes;
    std::string text;
  };
  // A lead byte and the continuation bytes that may follow it share one replacement. E2 82 is a
  // valid start and gives one, but E0 must be followed by A0 to BF, so E0 80 AF gives three. Some
  // literals are split before A because the hex escape would take A as another digit.
  const Case cases[] = {
      {"PM\xc3\xa9", "PM\xc3\xa9"},                         // well-formed é
      {"\xf0\x9f\x90\xad", "\xf0\x9f\x90\xad"},             // well-formed 4 bytes
      {"\x80", kR},                                         // lone continuation
      {"\x80\x80", kR + kR},                                // each one its own
      {"\xc3", kR},                                         // truncated at the end
      {"\xe2\x82", kR},                                     // truncated 3-byte: one
      {"\xe2\x82" "A", kR + "A"},                          // cut short by ASCII
      {"\xf0\x9f\x90" "A", kR + "A"},                      // cut short 4-byte: one
      {"\xc0\xaf", kR + kR},                                // overlong lead: two
      {"\xe0\x80\xaf", kR + kR + kR},                       // overlong 3-byte: three
      {"\xed\xa0\x80", kR + kR + kR},                       // surrogate: three
      {"\xf4\x90\x80\x80", kR + kR + kR + kR},              // above U+10FFFF: four
      {"\xf5\x80", kR + kR},                                // never a lead
      {"\xff" "A\xfe", kR + "A" + kR},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << debug_quoted(c.bytes);
  }
}

}  // namespace
}  // namespace mirel::hid

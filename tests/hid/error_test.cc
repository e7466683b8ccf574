/*
 * Pins the wording of errors and the way hidapi's text is sorted into kinds. Raw text goes through
 * HidFailure::from_message, which puts "hidapi error: " in front, and then through
 * Error::from_hid, which picks a kind by the words it finds. Strings are compared whole, so any
 * change of wording, padding or quoting in message() or debug() shows up here.
 */
#include "error.h"

#include <gtest/gtest.h>

namespace mirel::hid {
namespace {

struct MessageCase {
  Error error;
  const char* message;
  const char* debug;
};

// Ids are padded to four hex digits and status bytes to two, so 0xab prints as 00ab in an id but
// as 0xab in a status. In the debug form, text arguments are quoted and kinds without arguments
// are the bare name.
TEST(Error, MessagesAndDebugForms) {
  const MessageCase cases[] = {
      {Error::hid(HidFailure{"hidapi error: Broken pipe"}),
       "HID I/O error: hidapi error: Broken pipe", "Hid(\"hidapi error: Broken pipe\")"},
      {Error::permission_denied(),
       "permission denied opening Razer HID device. Run `mirel udev install` to grant the local "
       "user access on Linux, or run with sudo",
       "PermissionDenied"},
      {Error::disconnected(), "Razer device disconnected", "Disconnected"},
      {Error::device_not_found(0x1532, 0x0000),
       "no Razer device with VID:PID 1532:0000 found on this system",
       "DeviceNotFound(0x1532, 0x0000)"},
      {Error::device_not_found(0x1532, 0x00ab),
       "no Razer device with VID:PID 1532:00ab found on this system",
       "DeviceNotFound(0x1532, 0x00ab)"},
      {Error::unsupported_device(0x1532, 0x0fff),
       "device 1532:0fff is not yet supported by mirel-hid", "UnsupportedDevice(0x1532, 0x0fff)"},
      {Error::short_read(64, 90), "short HID read: got 64 bytes, expected 90",
       "ShortRead { got: 64, want: 90 }"},
      {Error::response_mismatch(), "response did not match request (class/cmd/seq mismatch)",
       "ResponseMismatch"},
      {Error::command_failed(), "device reported the command failed", "CommandFailed"},
      {Error::command_timeout(), "device timed out responding to command", "CommandTimeout"},
      {Error::command_not_supported(), "device reports the command is not supported",
       "CommandNotSupported"},
      {Error::unknown_status(0x07), "device returned unknown status byte 0x07",
       "UnknownStatus(0x07)"},
      {Error::unknown_status(0xab), "device returned unknown status byte 0xab",
       "UnknownStatus(0xab)"},
      {Error::invalid_argument("stage count out of range"),
       "invalid argument: stage count out of range",
       "InvalidArgument(\"stage count out of range\")"},
      {Error::device_busy(), "another program is using the mouse; try again once it has finished",
       "DeviceBusy"},
  };
  for (const MessageCase& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

TEST(Error, OnlyHidHasACause) {
  const Error hid = Error::hid(HidFailure{"hidapi error: Broken pipe"});
  // Stops the test on a null cause, which the next line would dereference.
  ASSERT_NE(hid.cause(), nullptr);
  EXPECT_EQ(hid.cause()->text, "hidapi error: Broken pipe");
  EXPECT_EQ(Error::disconnected().cause(), nullptr);
  EXPECT_EQ(Error::device_not_found(1, 2).cause(), nullptr);
}

// A missing message gets a placeholder, but the prefix is the same as for a real one.
TEST(Error, FailureTextWithoutMessage) {
  EXPECT_EQ(HidFailure::from_message(std::nullopt).text,
            "hidapi error: (could not get error message)");
  EXPECT_EQ(HidFailure::from_message("Broken pipe").text, "hidapi error: Broken pipe");
}

struct ClassifyCase {
  const char* message;  // what hidapi said
  Error::Kind kind;
};

// Matching ignores ASCII case and looks for words anywhere in the text. Permission wording wins
// over disconnection: "permission lost: device disconnected" holds both and must give
// PermissionDenied. Text that matches neither, the empty message included, falls back to Hid.
TEST(Error, FromHidClassifiesByWording) {
  const ClassifyCase cases[] = {
      {"Failed to open a device with path '/dev/hidraw0': Permission denied",
       Error::Kind::PermissionDenied},
      {"PERMISSION DENIED", Error::Kind::PermissionDenied},
      {"open failed (EACCES)", Error::Kind::PermissionDenied},
      {"Access is denied.", Error::Kind::PermissionDenied},
      {"permission lost: device disconnected", Error::Kind::PermissionDenied},
      {"ioctl (SFEATURE): No such device", Error::Kind::Disconnected},
      {"errno ENOENT", Error::Kind::Disconnected},
      {"Device Disconnected", Error::Kind::Disconnected},
      {"The device is not connected.", Error::Kind::Disconnected},
      {"ioctl (GFEATURE): Broken pipe", Error::Kind::Hid},
      {"Accès refusé", Error::Kind::Hid},  // only ASCII letters fold
      {"", Error::Kind::Hid},
  };
  for (const ClassifyCase& c : cases) {
    // The message is prefixed before it is classified, so the prefix itself must not contain
    // wording that selects a kind.
    const Error error = Error::from_hid(HidFailure::from_message(c.message));
    EXPECT_EQ(error.kind(), c.kind) << c.message;
  }
}

// Case folding serves the matching alone: the capital P of "Broken Pipe" survives in both strings.
// message() adds its own "HID I/O error: " in front of the cause's text, which already starts with
// "hidapi error: ".
TEST(Error, FromHidKeepsOtherFailuresWhole) {
  const Error error = Error::from_hid(HidFailure::from_message("ioctl (GFEATURE): Broken Pipe"));
  // Has to hold before cause() is dereferenced below, because other kinds, such as Disconnected,
  // return null there.
  ASSERT_EQ(error.kind(), Error::Kind::Hid);
  EXPECT_EQ(error.message(), "HID I/O error: hidapi error: ioctl (GFEATURE): Broken Pipe");
  EXPECT_EQ(error.cause()->text, "hidapi error: ioctl (GFEATURE): Broken Pipe");
}

}  // namespace
}  // namespace mirel::hid

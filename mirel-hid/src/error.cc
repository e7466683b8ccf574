/*
 * Builds the library's errors and renders each as a sentence for the user or a compact form for
 * diagnostics. A factory sets the kind and only the payload fields that belong to it; the other
 * fields keep their defaults. Both renderers switch on the kind to decide which fields to read, so
 * a new payload has to be handled in its factory and in both of them. Failures from hidapi can
 * enter through a classifier that picks a kind from their wording.
 */
#include "error.h"

#include <fmt/format.h>

#include <array>

#include "ascii.h"
#include "utf8.h"

namespace mirel::hid {
namespace {

// The kind's name as written in code, e.g. "ShortRead".
std::string_view kind_name(Error::Kind kind) {
  // Indexed by the enumerator's value, so the order must be that of Error::Kind: DeviceBusy is 12
  // and stands last. A kind inserted in the middle of the enum needs its name at the same place
  // here, or later kinds print the wrong name.
  static constexpr std::array<std::string_view, 13> kNames = {
      "Hid",           "PermissionDenied", "Disconnected",   "DeviceNotFound",
      "UnsupportedDevice", "ShortRead",    "ResponseMismatch", "CommandFailed",
      "CommandTimeout", "CommandNotSupported", "UnknownStatus", "InvalidArgument",
      "DeviceBusy",
  };
  return kNames[static_cast<std::size_t>(kind)];
}

}  // namespace

// Keeps the whole failure, which cause() later hands out by pointer; that pointer is good only as
// long as this Error lives.
Error Error::hid(HidFailure failure) {
  Error error(Kind::Hid);
  error.hid_ = std::move(failure);
  return error;
}

Error Error::device_not_found(std::uint16_t vid, std::uint16_t pid) {
  Error error(Kind::DeviceNotFound);
  error.vid_ = vid;
  error.pid_ = pid;
  return error;
}

Error Error::unsupported_device(std::uint16_t vid, std::uint16_t pid) {
  Error error(Kind::UnsupportedDevice);
  error.vid_ = vid;
  error.pid_ = pid;
  return error;
}

Error Error::short_read(std::size_t got, std::size_t want) {
  Error error(Kind::ShortRead);
  error.got_ = got;
  error.want_ = want;
  return error;
}

Error Error::unknown_status(std::uint8_t status) {
  Error error(Kind::UnknownStatus);
  error.status_ = status;
  return error;
}

Error Error::from_hid(HidFailure failure) {
  // The lowered copy serves matching only, so the needles below must be written in lower case.
  const std::string lowered = ascii_lowered(failure.text);
  auto contains_any = [&](auto... needles) {
    // The fold over || stops at the first needle found.
    return ((lowered.find(needles) != std::string::npos) || ...);
  };
  // Permission first: a text that names both is about access.
  if (contains_any("permission", "eacces", "access is denied")) return permission_denied();
  // Matches anywhere in the text, so "disconnect" also catches "Device disconnected".
  if (contains_any("no such device", "disconnect", "not connected", "enoent")) {
    return disconnected();
  }
  // The original text is moved on with its case intact; the two kinds above drop it.
  return hid(std::move(failure));
}

std::string Error::message() const {
  // There is no default label, so a compiler that checks switches over enums can point out a kind
  // without a message.
  switch (kind_) {
    case Kind::Hid:
      return "HID I/O error: " + hid_.text;
    case Kind::PermissionDenied:
      return "permission denied opening Razer HID device. Run `mirel udev install` to grant the "
             "local user access on Linux, or run with sudo";
    case Kind::Disconnected:
      return "Razer device disconnected";
    case Kind::DeviceNotFound:
      // Ids are padded to four digits: 0x1532 and 0x7 print as 1532:0007.
      return fmt::format("no Razer device with VID:PID {:04x}:{:04x} found on this system", vid_,
                         pid_);
    case Kind::UnsupportedDevice:
      return fmt::format("device {:04x}:{:04x} is not yet supported by mirel-hid", vid_, pid_);
    case Kind::ShortRead:
      return fmt::format("short HID read: got {} bytes, expected {}", got_, want_);
    case Kind::ResponseMismatch:
      return "response did not match request (class/cmd/seq mismatch)";
    case Kind::CommandFailed:
      return "device reported the command failed";
    case Kind::CommandTimeout:
      return "device timed out responding to command";
    case Kind::CommandNotSupported:
      return "device reports the command is not supported";
    case Kind::UnknownStatus:
      return fmt::format("device returned unknown status byte 0x{:02x}", status_);
    case Kind::InvalidArgument:
      return fmt::format("invalid argument: {}", text_);
    case Kind::DeviceBusy:
      return "another program is using the mouse; try again once it has finished";
  }
  // Reached only if kind_ holds none of the enumerators.
  return {};
}

std::string Error::debug() const {
  std::string_view name = kind_name(kind_);
  switch (kind_) {
    case Kind::Hid:
      return fmt::format("{}({})", name, debug_quoted(hid_.text));
    case Kind::DeviceNotFound:
    case Kind::UnsupportedDevice:
      return fmt::format("{}(0x{:04x}, 0x{:04x})", name, vid_, pid_);
    case Kind::ShortRead:
      // Doubled braces print as single ones: got 8 and want 16 give "ShortRead { got: 8, want: 16
      // }".
      return fmt::format("{} {{ got: {}, want: {} }}", name, got_, want_);
    case Kind::UnknownStatus:
      return fmt::format("{}(0x{:02x})", name, status_);
    case Kind::InvalidArgument:
      return fmt::format("{}({})", name, debug_quoted(text_));
    // Kinds without a payload print their bare name. A new kind that carries one also lands here
    // until it gets its own case.
    default:
      return std::string(name);
  }
}

}  // namespace mirel::hid

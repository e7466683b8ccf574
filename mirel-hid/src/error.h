#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hid.h"
#include "result.h"

namespace mirel::hid {

// Every way a library operation can fail. The message of each kind is what
// the user reads; callers branch on kind().
class Error {
 public:
  enum class Kind {
    Hid,
    PermissionDenied,
    Disconnected,
    DeviceNotFound,
    UnsupportedDevice,
    ShortRead,
    ResponseMismatch,
    CommandFailed,
    CommandTimeout,
    CommandNotSupported,
    UnknownStatus,
    InvalidArgument,
    DeviceBusy,
  };

  static Error hid(HidFailure failure);
  static Error permission_denied() { return Error(Kind::PermissionDenied); }
  static Error disconnected() { return Error(Kind::Disconnected); }
  static Error device_not_found(std::uint16_t vid, std::uint16_t pid);
  static Error unsupported_device(std::uint16_t vid, std::uint16_t pid);
  static Error short_read(std::size_t got, std::size_t want);
  static Error response_mismatch() { return Error(Kind::ResponseMismatch); }
  static Error command_failed() { return Error(Kind::CommandFailed); }
  static Error command_timeout() { return Error(Kind::CommandTimeout); }
  static Error command_not_supported() { return Error(Kind::CommandNotSupported); }
  static Error unknown_status(std::uint8_t status);
  static Error device_busy() { return Error(Kind::DeviceBusy); }
  // Only string literals: the text is referenced, never copied or built.
  template <std::size_t N>
  static Error invalid_argument(const char (&text)[N]) {
    Error error(Kind::InvalidArgument);
    error.text_ = std::string_view(text, N - 1);
    return error;
  }

  // Classifies a hidapi failure by its wording: permission failures and lost
  // devices get kinds of their own, everything else stays a Hid error.
  static Error from_hid(HidFailure failure);

  Kind kind() const { return kind_; }

  // The text shown to the user.
  std::string message() const;
  // The kind's name and its payload, for diagnostics.
  std::string debug() const;
  // The underlying hidapi failure of a Hid error; nullptr for other kinds.
  const HidFailure* cause() const { return kind_ == Kind::Hid ? &hid_ : nullptr; }

 private:
  explicit Error(Kind kind) : kind_(kind) {}

  Kind kind_;
  HidFailure hid_;
  std::uint16_t vid_ = 0;
  std::uint16_t pid_ = 0;
  std::size_t got_ = 0;
  std::size_t want_ = 0;
  std::uint8_t status_ = 0;
  std::string_view text_;
};

template <typename T>
using Result = Expected<T, Error>;

}  // namespace mirel::hid

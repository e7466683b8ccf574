#pragma once

#include <cstdint>
#include <string>

#include "error.h"
#include "transport.h"

namespace mirel::hid {

struct FirmwareVersion {
  std::uint8_t major;
  std::uint8_t minor;
  friend bool operator==(const FirmwareVersion&, const FirmwareVersion&) = default;
};

// Every model answers these; they need no capability and change nothing.
Result<FirmwareVersion> get_firmware(Device& device);

// The serial number: the first 22 argument bytes up to the first zero byte,
// read as UTF-8 with U+FFFD for ill-formed bytes, nothing trimmed.
Result<std::string> get_serial(Device& device);

}  // namespace mirel::hid

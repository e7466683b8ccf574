#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "error.h"
#include "hid.h"

namespace mirel::hid {

// A connected supported device, as found in the device list.
struct DeviceEntry {
  std::optional<std::string> serial;  // absent when hidapi gave none usable
  const DeviceSpec* spec;             // never null
  std::int32_t interface;
  std::string path;  // hidapi's path of the entry, which opens it
};

struct VidPid {
  std::uint16_t vid;
  std::uint16_t pid;
};

// Reads a "VID:PID" selector: two hexadecimal 16-bit numbers split at the
// first colon, each optionally surrounded by white space and prefixed by
// "0x" or "+".
Result<VidPid> parse_vid_pid(std::string_view text);

// The entries of `device_list` that belong to a supported model, on the
// model's interface, in the list's order. Duplicates are kept.
std::vector<DeviceEntry> enumerate(std::span<const HidEntry> device_list);

}  // namespace mirel::hid

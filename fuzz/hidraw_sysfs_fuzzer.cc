// The sysfs reader's parsers on arbitrary bytes, read as a HID device's
// uevent, as a report descriptor and as a device name: nothing reads past
// its input, a uevent that reads whole has a HID_ID that hidapi's vendor
// filter finds too, every usage pair takes at least two bytes, and a vendor
// read from a name is the one the name spells.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "check.h"
#include "hidraw_sysfs.h"

namespace sysfs = mirel::hid::sysfs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto uevent = sysfs::parse_hid_uevent(text)) {
    FUZZ_CHECK(sysfs::first_hid_id_vendor(text).has_value());
  }

  const std::size_t entries = sysfs::usage_entries(std::span(data, size));
  FUZZ_CHECK(entries >= 1 && entries <= 1 + size / 2);

  if (const auto vendor = sysfs::vendor_of_device_name(text)) {
    FUZZ_CHECK(text.size() == 19 && text.substr(5, 4) == fmt::format("{:04X}", *vendor));
  }
  return 0;
}

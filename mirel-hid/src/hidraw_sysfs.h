#pragma once

// The device list on Linux, read from sysfs the way hidapi's hidraw backend
// builds it through libudev, but without building anything for the devices
// of other vendors: a node of another vendor costs one readlinkat.
//
// hidapi lists every node of /sys/class/hidraw whose HID device (the nearest
// ancestor of the "hid" subsystem) has HID_ID, HID_NAME and HID_UNIQ in its
// uevent and sits on USB, Bluetooth, I2C or SPI, in the order of the nodes'
// sysfs paths, as:
// - path: "/dev/" and the node's DEVNAME;
// - vendor and product: from HID_ID;
// - interface: bInterfaceNumber of the nearest USB interface above the node,
//   for a USB device that has a USB device above it; -1 otherwise;
// - serial: HID_UNIQ, decoded in the C library's current locale (empty when
//   it does not decode);
// and once more for every further usage pair that the node's report
// descriptor declares (a mouse whose descriptor has two collections is
// listed twice).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hid.h"

namespace mirel::hid::sysfs {

// The entries for `vendor`'s devices under the sysfs mounted at `root`.
// A missing hidraw class is an empty list. A node that goes away while it is
// read (a file of it is not there: ENOENT or ENODEV) is left out, as libudev
// leaves it out; any other error reading the class or a node (too many open
// files, an I/O error, running out of memory) fails the whole list, naming
// the file and the error, so that a mouse that is there never reads as
// absent.
Expected<std::vector<HidEntry>, HidFailure> read_hidraw_entries(const std::string& root,
                                                                std::uint16_t vendor);

// What the uevent of a HID device says, read as hidapi reads it: the first
// 1023 bytes, "KEY=value" lines, the last of each key winning, HID_ID read
// by sscanf's "%x:%hx:%hx". Absent unless all three keys are there.
struct HidUevent {
  unsigned bus = 0;
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::string name;
  std::string uniq;
};
std::optional<HidUevent> parse_hid_uevent(std::string_view text);

// The vendor of the first HID_ID line that reads whole, as hidapi's vendor
// filter finds it; absent when none does.
std::optional<std::uint16_t> first_hid_id_vendor(std::string_view text);

// How many entries hidapi makes of one node with this report descriptor:
// one, and one more for each further usage pair.
std::size_t usage_entries(std::span<const std::uint8_t> descriptor);

// The vendor in a HID device's kernel name ("0003:1532:0084.0001"); absent
// when the name is not of that form.
std::optional<std::uint16_t> vendor_of_device_name(std::string_view name);

}  // namespace mirel::hid::sysfs

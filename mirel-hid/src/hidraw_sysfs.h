#pragma once

// The device list on Linux, read from sysfs the way hidapi's hidraw backend
// builds it through libudev, but without building anything for the devices
// of other vendors: a node of another vendor costs one readlinkat.
//
// What it reproduces is hidapi's linux/hid.c, read and compared with hidapi
// 0.13.1 (Debian 12's, which CI and the portable build use, and which
// hidraw_comparison_tests runs beside the reader); each function below names
// the hidapi function it follows. The reader has not been compared with
// hidapi 0.14 (Debian 13's); it gives 0.13.1's answers there too, so that
// mirel lists the same entries whichever hidapi it runs with.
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

// The entries for `vendor`'s devices under the sysfs mounted at `root`:
// hid_enumerate(vendor, 0) with create_device_info_for_device() for each node
// (hidapi 0.13.1), libudev's scan of the hidraw class and its order of sysfs
// paths included. It differs on purpose in what an error does: hidapi skips
// a node it cannot read whatever the error, and lists a node whose report
// descriptor it cannot read once.
// A missing hidraw class is an empty list. A node that goes away while it is
// read (a file of it is not there: ENOENT or ENODEV) is left out, as libudev
// leaves it out; any other error reading the class or a node (too many open
// files, an I/O error, running out of memory) fails the whole list, naming
// the file and the error, so that a mouse that is there never reads as
// absent.
Expected<std::vector<HidEntry>, HidFailure> read_hidraw_entries(const std::string& root,
                                                                std::uint16_t vendor);

// What the uevent of a HID device says, read as hidapi 0.13.1's
// parse_uevent_info() reads it: the first 1023 bytes, "KEY=value" lines, the
// last of each key winning, HID_ID read by sscanf's "%x:%hx:%hx". Absent
// unless all three keys are there.
struct HidUevent {
  unsigned bus = 0;
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::string name;
  std::string uniq;
};
std::optional<HidUevent> parse_hid_uevent(std::string_view text);

// The vendor of the first HID_ID line that reads whole, as hidapi's vendor
// filter finds it in the first 1023 bytes of the node's device/uevent
// (parse_hid_vid_pid_from_uevent() of hidapi 0.13.1, called by
// hid_enumerate() through parse_hid_vid_pid_from_sysfs()); absent when none
// does.
std::optional<std::uint16_t> first_hid_id_vendor(std::string_view text);

// How many entries hidapi makes of one node with this report descriptor
// (at most the 4096 bytes hidapi reads): one, and one more for each further
// usage pair that get_next_hid_usage() of hidapi 0.13.1 finds, as
// create_device_info_for_device() calls it. That walk rejects nothing: it
// needs no Usage Page, takes a long item's key in the last byte for a short
// item, and steps past the end of a truncated item.
std::size_t usage_entries(std::span<const std::uint8_t> descriptor);

// The vendor in a HID device's kernel name ("0003:1532:0084.0001"); absent
// when the name is not of that form. Not hidapi's: it lets the reader pass
// over another vendor's node without reading its uevent as hidapi does.
std::optional<std::uint16_t> vendor_of_device_name(std::string_view name);

}  // namespace mirel::hid::sysfs

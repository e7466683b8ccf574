#pragma once

// Builds a sysfs tree of HID devices in a folder, laid out as the kernel lays
// out /sys: the hidraw class's links, the devices under /sys/devices with
// their uevent files, "subsystem" links, report descriptors and USB
// interfaces. What reads /sys reads it the same way when the folder is
// mounted there.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirel::testing {

// One hidraw node and the HID device it belongs to.
struct SysfsNode {
  enum class Place {
    Usb,          // under a USB interface of a USB device
    Bluetooth,    // under a Bluetooth host controller
    Virtual,      // under /sys/devices/virtual (uhid)
  };

  std::string node;                // the class entry, "hidraw3"
  std::uint16_t vendor = 0x1532;
  std::uint16_t product = 0x008a;
  unsigned bus = 0x03;             // the bus in HID_ID and the device's name
  Place place = Place::Usb;
  int port = 1;                    // USB port or Bluetooth connection: the order
  int interface = 0;               // USB only
  std::string descriptor;          // the report descriptor's bytes
  bool has_descriptor = true;
  std::optional<std::string> name = "Razer Viper Mini";  // HID_NAME; absent: no line
  std::optional<std::string> uniq = "";                  // HID_UNIQ; absent: no line
  // Replaces the HID_ID line's value when set.
  std::optional<std::string> hid_id;
  std::string extra_uevent;        // lines added to the HID device's uevent
  std::optional<std::string> devname;  // DEVNAME; default: the node's name
};

// Writes `nodes` under `root` (created if needed).
void write_sysfs_tree(const std::filesystem::path& root, const std::vector<SysfsNode>& nodes);

// Report descriptors: one application collection (a vendor page), two
// top-level collections (listed twice), and a plain mouse.
std::string one_collection_descriptor();
std::string two_collections_descriptor();
std::string mouse_descriptor();

// A machine with one Viper Mini (three USB interfaces, the first with two
// collections) and `others` HID nodes of other vendors' keyboards. The class
// entries are hidraw0 and up; the mouse's interface 0 is
// "hidraw{others / 2}".
std::vector<SysfsNode> busy_machine(int others);

}  // namespace mirel::testing

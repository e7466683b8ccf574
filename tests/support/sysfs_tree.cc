/*
 * Writes each SysfsNode as a chain of folders: the switch picks a parent for its bus, under it go
 * the HID device and its hidraw folder, and links tie these to the class and bus folders. device()
 * may be called again for a folder that several nodes share. The `device` links and class entries
 * are made without such a check, so `root` must not already hold the same tree. busy_machine()
 * makes a list of nodes to pass in, with descriptors from the functions here.
 */
#include "sysfs_tree.h"

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>

namespace mirel::testing {
namespace fs = std::filesystem;
namespace {

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A relative link at `link` to `target`, as sysfs makes them.
void link(const fs::path& link, const fs::path& target) {
  fs::create_directories(link.parent_path());
  fs::create_directories(target);
  // Relative to the link's own folder, so the tree still holds together when mounted elsewhere:
  // `device` in <hid>/hidraw/hidraw0 becomes "../..".
  fs::create_symlink(target.lexically_relative(link.parent_path()), link);
}

// A device folder: its uevent and, when `subsystem` is not empty, its link
// to the subsystem under `root`.
void device(const fs::path& root, const fs::path& path, const std::string& subsystem,
            const std::string& uevent) {
  write_file(path / "uevent", uevent);
  // symlink_status() looks at the link itself; a shared folder already has one, and creating it
  // twice would throw.
  if (subsystem.empty() || fs::exists(fs::symlink_status(path / "subsystem"))) return;
  const fs::path place = subsystem == "hidraw" || subsystem == "misc" || subsystem == "bluetooth"
                             ? root / "class" / subsystem
                             : root / "bus" / subsystem;
  link(path / "subsystem", place);
}

// Appends value by value, so zero bytes stay in the string, where a bare literal would end at the
// first.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out += static_cast<char>(value);
  return out;
}

}  // namespace

// Report size 0x08 times report count 0x5a makes the 90 bytes; there is no report id item, so the
// report goes under id 0.
std::string one_collection_descriptor() {
  // Vendor page 0xff00, usage 1: one application collection with a
  // 90-byte feature report.
  return bytes({0x06, 0x00, 0xff, 0x09, 0x01, 0xa1, 0x01, 0x15, 0x00, 0x26, 0xff, 0x00, 0x75,
                0x08, 0x95, 0x5a, 0x09, 0x02, 0xb1, 0x02, 0xc0});
}

std::string two_collections_descriptor() {
  // A mouse collection (buttons) and a vendor collection side by side.
  return bytes({0x05, 0x01, 0x09, 0x02, 0xa1, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15,
                0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0xc0}) +
         one_collection_descriptor();
}

// One input report takes 3 bytes: 3 button bits and 5 padding bits, then X and Y of 8 bits each.
std::string mouse_descriptor() {
  // Generic desktop mouse with a pointer collection inside: hidapi counts
  // the inner one too.
  return bytes({0x05, 0x01, 0x09, 0x02, 0xa1, 0x01, 0x09, 0x01, 0xa1, 0x00, 0x05, 0x09, 0x19,
                0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02,
                0x95, 0x01, 0x75, 0x05, 0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15,
                0x81, 0x25, 0x7f, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xc0, 0xc0});
}

void write_sysfs_tree(const fs::path& root, const std::vector<SysfsNode>& nodes) {
  // Made here so that the class folder exists even when `nodes` is empty.
  fs::create_directories(root / "class" / "hidraw");
  const fs::path pci = root / "devices" / "pci0000:00";
  device(root, pci / "0000:00:14.0", "pci", "DRIVER=xhci_hcd\nPCI_CLASS=C0330\n");
  const fs::path usb_bus = pci / "0000:00:14.0" / "usb1";
  device(root, usb_bus, "usb", "DEVTYPE=usb_device\nDRIVER=usb\nBUSNUM=001\nDEVNUM=001\n");

  int sequence = 0;
  for (const SysfsNode& node : nodes) {
    // Counts from 1 and keeps HID folder names apart when nodes share a parent and ids, as in
    // 0003:1532:008A.0001 and 0003:1532:008A.0002.
    ++sequence;
    fs::path parent;
    std::string phys;
    switch (node.place) {
      case SysfsNode::Place::Usb: {
        const std::string port = fmt::format("1-{}", node.port);
        const fs::path usb_device = usb_bus / port;
        // Nodes with the same port share this folder and each rewrites its uevent, so the last
        // one's ids stay. Port 1 gets DEVNUM 002, since the root hub has 001.
        device(root, usb_device, "usb",
               fmt::format("DEVTYPE=usb_device\nDRIVER=usb\nPRODUCT={:x}/{:x}/200\nBUSNUM=001\n"
                           "DEVNUM={:03}\n",
                           node.vendor, node.product, node.port + 1));
        write_file(usb_device / "manufacturer", "Maker\n");
        write_file(usb_device / "product", "Device\n");
        parent = usb_device / fmt::format("{}:1.{}", port, node.interface);
        device(root, parent, "usb",
               fmt::format("DEVTYPE=usb_interface\nDRIVER=usbhid\nINTERFACE=3/0/0\n"));
        write_file(parent / "bInterfaceNumber", fmt::format("{:02x}\n", node.interface));
        phys = fmt::format("usb-0000:00:14.0-{}/input{}", node.port, node.interface);
        break;
      }
      case SysfsNode::Place::Bluetooth: {
        // The host controller is itself a USB device, as on most machines.
        const fs::path controller = usb_bus / "1-14";
        device(root, controller, "usb", "DEVTYPE=usb_device\nDRIVER=usb\n");
        device(root, controller / "1-14:1.0", "usb", "DEVTYPE=usb_interface\nDRIVER=btusb\n");
        // This puts an interface number above the Bluetooth device that belongs to the controller,
        // not to the device.
        write_file(controller / "1-14:1.0" / "bInterfaceNumber", "00\n");
        const fs::path hci = controller / "1-14:1.0" / "bluetooth" / "hci0";
        device(root, hci, "bluetooth", "DEVTYPE=host\n");
        parent = hci / fmt::format("hci0:{}", node.port);
        device(root, parent, "bluetooth", "DEVTYPE=link\n");
        phys = "00:1a:7d:da:71:13";
        break;
      }
      case SysfsNode::Place::Virtual:
        parent = root / "devices" / "virtual" / "misc" / "uhid";
        device(root, parent, "misc", "MAJOR=10\nMINOR=239\nDEVNAME=uhid\n");
        phys = "";
        break;
    }

    const std::string hid_name =
        fmt::format("{:04X}:{:04X}:{:04X}.{:04X}", node.bus, node.vendor, node.product, sequence);
    const fs::path hid = parent / hid_name;
    std::string uevent = "DRIVER=hid-generic\n";
    uevent += "HID_ID=" +
              node.hid_id.value_or(fmt::format("{:04X}:{:08X}:{:08X}", node.bus, node.vendor,
                                               node.product)) +
              "\n";
    // An empty name still writes the line, as "HID_NAME="; only an absent one drops it. HID_UNIQ
    // below works the same way.
    if (node.name) uevent += "HID_NAME=" + *node.name + "\n";
    uevent += "HID_PHYS=" + phys + "\n";
    if (node.uniq) uevent += "HID_UNIQ=" + *node.uniq + "\n";
    // Must end in a newline when set, or MODALIAS joins its last line.
    uevent += node.extra_uevent;
    uevent += fmt::format("MODALIAS=hid:b{:04X}g0001v{:08X}p{:08X}\n", node.bus, node.vendor,
                          node.product);
    device(root, hid, "hid", uevent);
    // An empty descriptor still makes an empty file; has_descriptor = false leaves the file out.
    if (node.has_descriptor) write_file(hid / "report_descriptor", node.descriptor);

    const fs::path raw = hid / "hidraw" / node.node;
    device(root, raw, "hidraw",
           fmt::format("MAJOR=243\nMINOR={}\nDEVNAME={}\n", sequence,
                       node.devname.value_or(node.node)));
    link(raw / "device", hid);
    // Node names must differ, since a second link of the same name throws.
    link(root / "class" / "hidraw" / node.node, raw);
  }
}

std::vector<SysfsNode> busy_machine(int others) {
  std::vector<SysfsNode> nodes;
  // Other vendors' devices: a keyboard brings three nodes; they take USB
  // ports 2 and up.
  for (int i = 0; i < others; ++i) {
    SysfsNode other;
    other.vendor = i % 2 == 0 ? 0x046d : 0x0b05;
    // Three entries in a row share a product and port: i = 4 gives product 0xc501, port 3,
    // interface 1.
    other.product = static_cast<std::uint16_t>(0xc500 + i / 3);
    other.port = 2 + i / 3;
    other.interface = i % 3;
    other.name = "Keyboard";
    other.uniq = fmt::format("K{}", i);
    other.descriptor = mouse_descriptor();
    nodes.push_back(other);
  }
  // The mouse, on port 1, comes in the middle of the class's entries.
  std::vector<SysfsNode> mouse(3);
  for (int interface = 0; interface < 3; ++interface) {
    mouse[interface].interface = interface;
    mouse[interface].descriptor =
        interface == 0 ? two_collections_descriptor() : one_collection_descriptor();
  }
  // With others = 5 the mouse goes in at index 2. Names are given only afterwards, from the final
  // positions, so it becomes hidraw2 to hidraw4.
  nodes.insert(nodes.begin() + others / 2, mouse.begin(), mouse.end());
  for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].node = fmt::format("hidraw{}", i);
  return nodes;
}

}  // namespace mirel::testing

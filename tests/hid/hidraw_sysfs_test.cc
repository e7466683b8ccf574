#include "hidraw_sysfs.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <string>
#include <vector>

#include "sysfs_tree.h"

// Nodes are written with designated initializers; what they leave out keeps
// its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace mirel::hid::sysfs {
namespace {
namespace fs = std::filesystem;
using testing::SysfsNode;

std::string text_of(const std::optional<HidUevent>& uevent) {
  if (!uevent) return "none";
  return fmt::format("{:x} {:04x}:{:04x} name={} uniq={}", uevent->bus, uevent->vendor,
                     uevent->product, uevent->name, uevent->uniq);
}

TEST(HidrawSysfs, ReadsAHidDevicesUeventAsHidapiDoes) {
  const std::string id = "HID_ID=0003:00001532:0000008A\n";
  const std::string name = "HID_NAME=Razer Viper Mini\n";
  const std::string uniq = "HID_UNIQ=PM1\n";
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"DRIVER=hid-generic\n" + id + name + "HID_PHYS=usb-1/input0\n" + uniq + "MODALIAS=x",
       "3 1532:008a name=Razer Viper Mini uniq=PM1"},
      {id + name + "HID_UNIQ=\n", "3 1532:008a name=Razer Viper Mini uniq="},
      // Each of the three keys is needed.
      {id + name, "none"},
      {id + uniq, "none"},
      {name + uniq, "none"},
      {"HID_ID=0003:1532\n" + name + uniq, "none"},
      // sscanf's reading: wide numbers keep their low 16 bits, "0x" is read.
      {"HID_ID=0005:00011532:0x95\n" + name + uniq, "5 1532:0095 name=Razer Viper Mini uniq=PM1"},
      // The last line of a key wins, and a HID_ID that reads in part still
      // sets the numbers it read.
      {id + name + uniq + "HID_UNIQ=PM2\nHID_ID=0005:046d\n",
       "5 046d:008a name=Razer Viper Mini uniq=PM2"},
      // Text after the first '=' is the value; lines without one are skipped.
      {id + name + "garbage\n\n\nHID_UNIQ=a=b\r\n", "3 1532:008a name=Razer Viper Mini uniq=a=b\r"},
      // Only the first 1023 bytes count, and nothing after a NUL.
      {id + name + std::string(1023 - id.size() - name.size(), '#') + uniq, "none"},
      {id + name + std::string(1022 - id.size() - name.size() - uniq.size(), '#') + "\n" + uniq,
       "3 1532:008a name=Razer Viper Mini uniq=PM1"},
      {id + name + std::string(1, '\0') + uniq, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(parse_hid_uevent(c.text)), c.expected) << c.text;
  }

  EXPECT_EQ(first_hid_id_vendor("HID_ID=0003:1532\nHID_ID=0003:046d:c52b\nHID_ID=3:1532:1\n"),
            0x046d);
  EXPECT_EQ(first_hid_id_vendor(name + uniq), std::nullopt);
}

TEST(HidrawSysfs, CountsTheEntriesThatAReportDescriptorMakes) {
  auto bytes = [](std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out += static_cast<char>(value);
    return out;
  };
  struct Case {
    const char* what;
    std::string descriptor;
    std::size_t entries;
  };
  const std::vector<Case> cases = {
      {"empty", "", 1},
      {"one collection", testing::one_collection_descriptor(), 1},
      {"two collections", testing::two_collections_descriptor(), 2},
      {"a collection inside another", testing::mouse_descriptor(), 2},
      {"a usage and no collection", bytes({0x05, 0x01, 0x09, 0x02}), 1},
      {"a collection without a usage", bytes({0xa1, 0x01, 0xc0}), 1},
      {"a usage spent by a main item", bytes({0x09, 0x01, 0x81, 0x02, 0xa1, 0x01, 0xc0}), 1},
      {"three collections, a usage left over",
       bytes({0x09, 0x01, 0xa1, 0x01, 0xc0, 0x09, 0x02, 0xa1, 0x01, 0xc0, 0x09, 0x03, 0xa1, 0x01,
              0xc0, 0x09, 0x04}),
       3},
      {"a long item skipped whole",
       bytes({0x09, 0x01, 0xa1, 0x01, 0xfe, 0x02, 0x00, 0x09, 0xa1, 0x09, 0x02, 0xa1, 0x01}), 2},
      {"a long item cut short", bytes({0x09, 0x01, 0xa1, 0x01, 0xfe}), 1},
      {"a four-byte item cut short", bytes({0x09, 0x01, 0xa1, 0x01, 0x0b, 0x01}), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(usage_entries(std::span(reinterpret_cast<const std::uint8_t*>(c.descriptor.data()),
                                      c.descriptor.size())),
              c.entries)
        << c.what;
  }
}

TEST(HidrawSysfs, ReadsTheVendorFromAHidDevicesName) {
  EXPECT_EQ(vendor_of_device_name("0003:1532:008A.0001"), 0x1532);
  EXPECT_EQ(vendor_of_device_name("0005:046D:B023.00FF"), 0x046d);
  for (const char* name : {"0003:1532:008a.0001", "0003:1532:008A:0001", "0003-1532:008A.0001",
                           "0003:1532:008A.00011", "hidraw0", ""}) {
    EXPECT_EQ(vendor_of_device_name(name), std::nullopt) << name;
  }
}

class HidrawTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / fmt::format("mirel-sysfs-{}", ::getpid());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The entries read from a tree of `nodes`, one line each.
  std::string listed(const std::vector<SysfsNode>& nodes, std::uint16_t vendor = 0x1532) {
    testing::write_sysfs_tree(root_, nodes);
    auto entries = read_hidraw_entries(root_.string(), vendor);
    if (!entries) return "failed: " + entries.error().text;
    std::string out;
    for (const HidEntry& entry : *entries) {
      out += fmt::format("{} {:04x}:{:04x} {} {}\n", entry.path, entry.vendor_id,
                         entry.product_id, entry.interface_number,
                         entry.serial ? "[" + *entry.serial + "]" : "absent");
    }
    return out;
  }

  fs::path root_;
};

TEST_F(HidrawTree, ListsTheVendorsNodesInSysfsOrderOnly) {
  std::vector<SysfsNode> nodes = testing::busy_machine(12);
  // A Bluetooth mouse, a node that only reads as Razer in its HID_ID, a
  // device on a bus hidapi leaves out, and one without a serial line.
  SysfsNode bluetooth{.node = "hidraw20", .product = 0x0095, .bus = 0x05,
                      .place = SysfsNode::Place::Bluetooth, .uniq = "AA:BB"};
  SysfsNode uhid{.node = "hidraw21", .place = SysfsNode::Place::Virtual};
  SysfsNode virtual_bus{.node = "hidraw22", .bus = 0x06, .place = SysfsNode::Place::Virtual};
  SysfsNode no_serial{.node = "hidraw23", .port = 9, .uniq = std::nullopt};
  for (SysfsNode* node : {&bluetooth, &uhid, &virtual_bus, &no_serial}) {
    node->descriptor = testing::one_collection_descriptor();
    nodes.push_back(*node);
  }
  EXPECT_EQ(listed(nodes),
            "/dev/hidraw6 1532:008a 0 []\n"
            "/dev/hidraw6 1532:008a 0 []\n"
            "/dev/hidraw7 1532:008a 1 []\n"
            "/dev/hidraw8 1532:008a 2 []\n"
            "/dev/hidraw20 1532:0095 -1 [AA:BB]\n"
            "/dev/hidraw21 1532:008a -1 []\n");
  EXPECT_EQ(listed({}, 0x0b05),
            "/dev/hidraw1 0b05:c500 1 [K1]\n/dev/hidraw1 0b05:c500 1 [K1]\n"
            "/dev/hidraw3 0b05:c501 0 [K3]\n/dev/hidraw3 0b05:c501 0 [K3]\n"
            "/dev/hidraw5 0b05:c501 2 [K5]\n/dev/hidraw5 0b05:c501 2 [K5]\n"
            "/dev/hidraw10 0b05:c502 1 [K7]\n/dev/hidraw10 0b05:c502 1 [K7]\n"
            "/dev/hidraw12 0b05:c503 0 [K9]\n/dev/hidraw12 0b05:c503 0 [K9]\n"
            "/dev/hidraw14 0b05:c503 2 [K11]\n/dev/hidraw14 0b05:c503 2 [K11]\n");
}

TEST_F(HidrawTree, NodesThatCannotBeReadAreLeftOut) {
  std::vector<SysfsNode> nodes = {
      {.node = "hidraw0", .port = 1, .has_descriptor = false, .uniq = "no descriptor"},
      {.node = "hidraw1", .port = 2, .uniq = "gone"},
      {.node = "hidraw2", .port = 3, .name = std::nullopt},
      {.node = "hidraw3", .port = 4, .devname = "input/hidraw3"},
  };
  testing::write_sysfs_tree(root_, nodes);
  fs::remove(fs::canonical(root_ / "class/hidraw/hidraw1") / "uevent");
  EXPECT_EQ(listed({}),
            "/dev/hidraw0 1532:008a 0 [no descriptor]\n"
            "/dev/input/hidraw3 1532:008a 0 []\n");
}

// A node that is there but cannot be read is not a node that vanished:
// leaving it out would make the mouse read as absent.
TEST_F(HidrawTree, ANodeThatCannotBeReadFailsTheWholeList) {
  testing::write_sysfs_tree(root_, {{.node = "hidraw0", .port = 1}, {.node = "hidraw1", .port = 2}});
  const fs::path uevent = fs::canonical(root_ / "class/hidraw/hidraw1") / "uevent";
  fs::remove(uevent);
  fs::create_directory(uevent);
  auto read = read_hidraw_entries(root_.string(), 0x1532);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, HidFailure::Kind::DeviceList);
  EXPECT_EQ(read.error().text, uevent.string() + ": Is a directory");
}

// Lists `root` with no descriptor left but the class folder's, and ends the
// process with 0 when that fails, printing the reason.
[[noreturn]] void list_without_descriptors(const fs::path& root) {
  // 0, 1 and 2 stay; the class folder takes the last descriptor.
  for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  struct rlimit limit {};
  limit.rlim_cur = 4;
  limit.rlim_max = 4;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  auto read = read_hidraw_entries(root.string(), 0x1532);
  std::fprintf(stderr, "%s\n", read ? "listed" : read.error().text.c_str());
  std::_Exit(read ? 1 : 0);
}

// With no descriptor left, the first file of a node cannot be opened: the
// list fails with the reason rather than leaving the node out.
TEST_F(HidrawTree, RunningOutOfDescriptorsFailsTheWholeList) {
  testing::write_sysfs_tree(root_, {{.node = "hidraw0", .port = 1}});
  const std::string expected =
      (fs::canonical(root_ / "class/hidraw/hidraw0") / "uevent").string() + ": Too many open files";
  EXPECT_EXIT(list_without_descriptors(root_), ::testing::ExitedWithCode(0), expected);
}

TEST_F(HidrawTree, AMissingClassIsAnEmptyListAndAnUnreadableOneAFailure) {
  auto read = [&] { return read_hidraw_entries(root_.string(), 0x1532); };
  ASSERT_TRUE(read());
  EXPECT_TRUE(read()->empty());
  fs::create_directories(root_ / "class");
  ASSERT_TRUE(read());
  EXPECT_TRUE(read()->empty());

  fs::create_symlink("hidraw", root_ / "class" / "hidraw");
  auto failed = read();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, HidFailure::Kind::DeviceList);
  EXPECT_EQ(failed.error().text,
            fs::canonical(root_).string() + "/class/hidraw: Too many levels of symbolic links");
}

}  // namespace
}  // namespace mirel::hid::sysfs

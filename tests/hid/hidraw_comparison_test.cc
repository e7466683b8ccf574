// hidapi's own enumeration (the hidraw backend, through libudev) and the
// sysfs reader, run on the same device trees: each tree is mounted over /sys
// in a private mount namespace, where this program, started again with
// --entries, prints what each of the two lists. Needs root (for the mount);
// skipped where the namespace cannot be made.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hid.h"
#include "hidraw_sysfs.h"
#include "process.h"
#include "sysfs_tree.h"

// Nodes are written with designated initializers; what they leave out keeps
// its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {
namespace fs = std::filesystem;
using mirel::testing::SysfsNode;

constexpr std::uint16_t kVendor = 0x1532;
constexpr const char* kSeparator = "-- the reader --\n";

std::string lines_of(const mirel::Expected<std::vector<mirel::hid::HidEntry>,
                                                mirel::hid::HidFailure>& entries) {
  if (!entries) return "failed: " + entries.error().text + "\n";
  std::string out;
  for (const mirel::hid::HidEntry& entry : *entries) {
    out += fmt::format("{} {:04x}:{:04x} {} {}\n", entry.path, entry.vendor_id, entry.product_id,
                       entry.interface_number,
                       entry.serial ? "[" + *entry.serial + "]" : "absent");
  }
  return out;
}

// The child: both lists of /sys as it is mounted, in the locale `locale`.
int print_entries(const char* locale) {
  std::setlocale(LC_CTYPE, locale);
  std::fputs(lines_of(mirel::hid::enumerate_with_hidapi(kVendor)).c_str(), stdout);
  std::fputs(kSeparator, stdout);
  std::fputs(lines_of(mirel::hid::sysfs::read_hidraw_entries("/sys", kVendor)).c_str(), stdout);
  return 0;
}

std::string self_path() { return fs::read_symlink("/proc/self/exe").string(); }

class HidrawComparison : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "no /usr/bin/unshare";
    root_ = fs::temp_directory_path() / fmt::format("mirel-sysfs-compare-{}", ::getpid());
    fs::remove_all(root_);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // hidapi's list of the tree of `nodes`, after checking that the reader
  // gives the same in the C locale and in a UTF-8 one.
  std::string compare(const std::vector<SysfsNode>& nodes) {
    fs::remove_all(root_);
    mirel::testing::write_sysfs_tree(root_, nodes);
    std::string first;
    for (const char* locale : {"C", "C.UTF-8"}) {
      const auto run = mirel::testing::run_process(
          "/usr/bin/unshare",
          {"--mount", "--propagation", "private", "/bin/sh", "-c",
           "mount --bind \"$1\" /sys || exit 125; shift; exec \"$@\"", "sh", root_.string(),
           self_path(), "--entries", locale},
          // hidapi leaks the earlier value of a uevent key that comes twice;
          // under the sanitizers that leak is not ours to report.
          {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"},
           {"SYSTEMD_DEVICE_VERIFY_SYSFS", "0"},
           {"ASAN_OPTIONS", "detect_leaks=0"}});
      if (run.status == 125) {
        ADD_FAILURE() << "cannot mount the tree: " << run.err;
        return {};
      }
      EXPECT_EQ(run.status, 0) << run.err;
      const std::size_t split = run.out.find(kSeparator);
      if (split == std::string::npos) {
        ADD_FAILURE() << "no output: " << run.out << run.err;
        return {};
      }
      const std::string hidapi = run.out.substr(0, split);
      EXPECT_EQ(run.out.substr(split + std::strlen(kSeparator)), hidapi) << "locale " << locale;
      if (first.empty()) first = hidapi;
    }
    return first;
  }

  fs::path root_;
};

TEST_F(HidrawComparison, ABusyMachine) {
  EXPECT_EQ(compare(mirel::testing::busy_machine(30)),
            "/dev/hidraw15 1532:008a 0 []\n"
            "/dev/hidraw15 1532:008a 0 []\n"
            "/dev/hidraw16 1532:008a 1 []\n"
            "/dev/hidraw17 1532:008a 2 []\n");
}

TEST_F(HidrawComparison, BusesAndPlaces) {
  const std::string one = mirel::testing::one_collection_descriptor();
  EXPECT_EQ(
      compare({
          {.node = "hidraw0", .product = 0x0095, .bus = 0x05,
           .place = SysfsNode::Place::Bluetooth, .port = 12, .descriptor = one, .uniq = "AA:BB"},
          {.node = "hidraw1", .bus = 0x18, .place = SysfsNode::Place::Virtual, .descriptor = one},
          {.node = "hidraw2", .bus = 0x1c, .place = SysfsNode::Place::Virtual, .descriptor = one},
          {.node = "hidraw3", .bus = 0x06, .place = SysfsNode::Place::Virtual, .descriptor = one},
          {.node = "hidraw4", .place = SysfsNode::Place::Virtual, .descriptor = one},
          {.node = "hidraw5", .port = 3, .interface = 10, .descriptor = one},
          {.node = "hidraw6", .port = 3, .interface = 15, .descriptor = one},
      }),
      "/dev/hidraw0 1532:0095 -1 [AA:BB]\n"
      "/dev/hidraw5 1532:008a 10 []\n"
      "/dev/hidraw6 1532:008a 15 []\n"
      "/dev/hidraw4 1532:008a -1 []\n"
      "/dev/hidraw1 1532:008a -1 []\n"
      "/dev/hidraw2 1532:008a -1 []\n");
}

TEST_F(HidrawComparison, SerialNumbers) {
  std::vector<SysfsNode> nodes;
  int port = 1;
  for (const char* serial : {"PM123", "Z\xc3\xbcrich", "\xff\xfe", "", "a=b"}) {
    nodes.push_back({.node = fmt::format("hidraw{}", port), .port = port, .uniq = serial});
    ++port;
  }
  nodes.push_back({.node = "hidraw9", .port = 9, .uniq = std::nullopt});
  nodes.push_back({.node = "hidraw8", .port = 8, .name = std::nullopt});
  EXPECT_FALSE(compare(nodes).empty());
}

TEST_F(HidrawComparison, ReportDescriptors) {
  auto bytes = [](std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out += static_cast<char>(value);
    return out;
  };
  const std::vector<std::string> descriptors = {
      "",
      mirel::testing::mouse_descriptor(),
      mirel::testing::two_collections_descriptor(),
      bytes({0x09, 0x01, 0xa1, 0x01, 0xfe, 0x02, 0x00, 0x09, 0xa1, 0x09, 0x02, 0xa1, 0x01}),
      bytes({0x09, 0x01, 0xa1, 0x01, 0xc0, 0x09, 0x02, 0xa1, 0x01, 0xc0, 0x09, 0x03, 0xa1, 0x01,
             0xc0, 0x09, 0x04}),
      bytes({0x05, 0x01, 0x09, 0x02}),
      bytes({0x09, 0x01, 0xa1, 0x01, 0x0b, 0x01}),
  };
  std::vector<SysfsNode> nodes;
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    nodes.push_back({.node = fmt::format("hidraw{}", i), .port = static_cast<int>(i) + 1,
                     .descriptor = descriptors[i], .uniq = fmt::format("D{}", i)});
  }
  nodes.push_back({.node = "hidraw9", .port = 9, .has_descriptor = false, .uniq = "none"});
  EXPECT_EQ(compare(nodes),
            "/dev/hidraw0 1532:008a 0 [D0]\n"
            "/dev/hidraw1 1532:008a 0 [D1]\n/dev/hidraw1 1532:008a 0 [D1]\n"
            "/dev/hidraw2 1532:008a 0 [D2]\n/dev/hidraw2 1532:008a 0 [D2]\n"
            "/dev/hidraw3 1532:008a 0 [D3]\n/dev/hidraw3 1532:008a 0 [D3]\n"
            "/dev/hidraw4 1532:008a 0 [D4]\n/dev/hidraw4 1532:008a 0 [D4]\n"
            "/dev/hidraw4 1532:008a 0 [D4]\n"
            "/dev/hidraw5 1532:008a 0 [D5]\n"
            "/dev/hidraw6 1532:008a 0 [D6]\n"
            "/dev/hidraw9 1532:008a 0 [none]\n");
}

// Malformed descriptors (items cut short, collections without a usage page,
// lengths past the end), none of which hidapi's walk rejects: each node is listed once more for each further
// usage pair the walk finds before it runs out of bytes.
TEST_F(HidrawComparison, MalformedReportDescriptors) {
  auto bytes = [](std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out += static_cast<char>(value);
    return out;
  };
  const std::vector<std::string> descriptors = {
      // Two collections with usages but no Usage Page anywhere.
      bytes({0x09, 0x01, 0xa1, 0x01, 0xc0, 0x09, 0x02, 0xa1, 0x01, 0xc0}),
      // The second pair's Collection item lacks its data byte.
      bytes({0x05, 0x01, 0x09, 0x01, 0xa1, 0x01, 0xc0, 0x09, 0x02, 0xa1}),
      // A long item whose length runs past the end hides the second pair.
      bytes({0x05, 0x01, 0x09, 0x01, 0xa1, 0x01, 0xc0, 0xfe, 0x40, 0x00, 0x09, 0x02, 0xa1, 0x01,
             0xc0}),
      // A long item's key in the last byte, after a second pair.
      bytes({0x05, 0x01, 0x09, 0x01, 0xa1, 0x01, 0xc0, 0x09, 0x02, 0xa1, 0x01, 0xc0, 0x09, 0x03,
             0xfe}),
      // Four-byte usages that carry their page in the high half.
      bytes({0x0b, 0x01, 0x00, 0x00, 0xff, 0xa1, 0x01, 0xc0, 0x0b, 0x02, 0x00, 0x00, 0xff, 0xa1,
             0x01, 0xc0}),
      // A second pair beyond the 4096 bytes a descriptor can have.
      bytes({0x05, 0x01, 0x09, 0x01, 0xa1, 0x01}) + std::string(4090, '\0') +
          bytes({0x09, 0x02, 0xa1, 0x01}),
  };
  std::vector<SysfsNode> nodes;
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    nodes.push_back({.node = fmt::format("hidraw{}", i), .port = static_cast<int>(i) + 1,
                     .descriptor = descriptors[i], .uniq = fmt::format("M{}", i)});
  }
  EXPECT_EQ(compare(nodes),
            "/dev/hidraw0 1532:008a 0 [M0]\n/dev/hidraw0 1532:008a 0 [M0]\n"
            "/dev/hidraw1 1532:008a 0 [M1]\n/dev/hidraw1 1532:008a 0 [M1]\n"
            "/dev/hidraw2 1532:008a 0 [M2]\n"
            "/dev/hidraw3 1532:008a 0 [M3]\n/dev/hidraw3 1532:008a 0 [M3]\n"
            "/dev/hidraw4 1532:008a 0 [M4]\n/dev/hidraw4 1532:008a 0 [M4]\n"
            "/dev/hidraw5 1532:008a 0 [M5]\n");
}

TEST_F(HidrawComparison, OddUevents) {
  EXPECT_FALSE(compare({
                           // Read by sscanf: the low 16 bits of a wide vendor.
                           {.node = "hidraw0", .port = 1, .hid_id = "0003:00011532:0000008A"},
                           // A later HID_ID changes the entry, not the filter.
                           {.node = "hidraw1", .port = 2,
                            .extra_uevent = "HID_ID=0003:0000046D:0000C52B\n"},
                           {.node = "hidraw2", .port = 3,
                            .extra_uevent = "HID_UNIQ=second\nHID_NAME=other\n"},
                           {.node = "hidraw3", .port = 4, .hid_id = "0003:1532"},
                           {.node = "hidraw4", .port = 5, .devname = "input/hidraw4"},
                       })
                   .empty());
}

TEST_F(HidrawComparison, TheOrderIsTheOrderOfSysfsPaths) {
  std::vector<SysfsNode> nodes;
  // Class entries in the reverse order of their devices' ports, across the
  // widths of the port numbers.
  for (int port : {12, 2, 11, 1, 10, 3}) {
    nodes.push_back({.node = fmt::format("hidraw{}", 20 - port), .port = port,
                     .uniq = fmt::format("P{}", port)});
  }
  EXPECT_EQ(compare(nodes),
            "/dev/hidraw19 1532:008a 0 [P1]\n"
            "/dev/hidraw10 1532:008a 0 [P10]\n"
            "/dev/hidraw9 1532:008a 0 [P11]\n"
            "/dev/hidraw8 1532:008a 0 [P12]\n"
            "/dev/hidraw18 1532:008a 0 [P2]\n"
            "/dev/hidraw17 1532:008a 0 [P3]\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--entries") == 0) return print_entries(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

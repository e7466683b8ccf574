#include "hidraw_sysfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

namespace mirel::hid::sysfs {
namespace {

// The buses hidapi lists; other HID devices (uhid on a virtual bus, say)
// are left out.
constexpr unsigned kBusUsb = 0x03;
constexpr unsigned kBusBluetooth = 0x05;
constexpr unsigned kBusI2c = 0x18;
constexpr unsigned kBusSpi = 0x1c;

// How much of a file is read: sysfs attributes are at most a page, and
// report descriptors at most 4096 bytes (hidapi reads HID_MAX_DESCRIPTOR_SIZE
// of one); hidapi's vendor filter reads 1024 bytes of a uevent, and its
// parsers copy at most 1023 bytes of one.
constexpr std::size_t kAttributeSize = 4096;
constexpr std::size_t kFilterSize = 1024;
constexpr std::size_t kUeventParsed = 1023;

// Calls `visit(key, value)` for each "KEY=value" line of `text` in order,
// until it returns false; lines without '=' are skipped. The strtok_r() walk
// of hidapi 0.13.1's parse_uevent_info() and parse_hid_vid_pid_from_uevent(),
// which also skips empty lines.
template <typename Visit>
void for_each_key_value(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (!visit(line.substr(0, equals), line.substr(equals + 1))) return;
  }
}

// The value of the last `key=` line of a uevent, as libudev keeps it (for
// DEVNAME and DEVTYPE, which hidapi asks libudev for).
std::optional<std::string> uevent_value(std::string_view uevent, std::string_view key) {
  std::optional<std::string> value;
  for_each_key_value(uevent, [&](std::string_view name, std::string_view text) {
    if (name == key) value = std::string(text);
    return true;
  });
  return value;
}

// The part of a uevent that hidapi reads: up to the first NUL, at most 1023
// bytes, as hidapi 0.13.1's parse_uevent_info() and
// parse_hid_vid_pid_from_uevent() copy it (strlen, then a 1024-byte buffer).
std::string_view hidapi_part(std::string_view text) {
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  return text.substr(0, std::min(text.size(), kUeventParsed));
}

// Reads sysfs and remembers the first failure that ends the whole read: any
// error but a file that is not there. A node that vanishes while it is read
// (ENOENT, ENODEV) is only left out, as libudev leaves it out; anything else
// (too many open files, say) would otherwise make a mouse that is plugged in
// look absent.
class Reader {
 public:
  explicit Reader(std::string root) : root_(std::move(root)) {}

  const std::optional<HidFailure>& failure() const { return failure_; }

  void note(int error, const std::string& path) {
    if (error == ENOENT || error == ENODEV || failure_) return;
    failure_ = error == ENOMEM ? HidFailure::no_memory()
                               : HidFailure::device_list(path + ": " + std::strerror(error));
  }

  // Up to `limit` bytes of the file at `path`; absent when it cannot be read.
  std::optional<std::string> read(const std::string& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      note(errno, path);
      return std::nullopt;
    }
    std::string content(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
      const ssize_t got = ::read(fd, content.data() + filled, limit - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        note(errno, path);
        ::close(fd);
        return std::nullopt;
      }
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    content.resize(filled);
    return content;
  }

  // An attribute as libudev's udev_device_get_sysattr_value() gives it to
  // hidapi: the file with its trailing line ends dropped.
  std::optional<std::string> attribute(const std::string& path) {
    auto value = read(path, kAttributeSize);
    if (value) {
      while (!value->empty() && (value->back() == '\n' || value->back() == '\r')) value->pop_back();
    }
    return value;
  }

  // The target of the link at `path` (relative to `dir`, and `shown` in an
  // error); absent when it is not one.
  std::optional<std::string> link(int dir, const char* path, const std::string& shown) {
    char target[4096];
    const ssize_t length = ::readlinkat(dir, path, target, sizeof target);
    if (length < 0) {
      if (errno != EINVAL) note(errno, shown);
      return std::nullopt;
    }
    return std::string(target, static_cast<std::size_t>(length));
  }

  std::optional<std::string> real_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (resolved == nullptr) {
      note(errno, path);
      return std::nullopt;
    }
    return std::string(resolved.get());
  }

  // A device is a folder with a uevent file; its subsystem is the name its
  // "subsystem" link points to.
  bool is_device(const std::string& path) {
    const std::string uevent = path + "/uevent";
    if (::access(uevent.c_str(), F_OK) == 0) return true;
    note(errno, uevent);
    return false;
  }
  std::string subsystem(const std::string& path) {
    const std::string link_path = path + "/subsystem";
    auto target = link(AT_FDCWD, link_path.c_str(), link_path);
    if (!target) return {};
    const std::size_t slash = target->rfind('/');
    return slash == std::string::npos ? *target : target->substr(slash + 1);
  }

  // The nearest device above `path` (not `path` itself) of `subsystem`, and
  // of `devtype` unless that is empty: libudev's
  // udev_device_get_parent_with_subsystem_devtype(), which hidapi 0.13.1's
  // create_device_info_for_device() calls for the "hid" device, the
  // "usb_device" and the "usb_interface".
  std::optional<std::string> ancestor(const std::string& path, std::string_view wanted_subsystem,
                                      std::string_view devtype) {
    std::string current = path;
    for (;;) {
      const std::size_t slash = current.rfind('/');
      if (slash == std::string::npos || slash <= root_.size()) return std::nullopt;
      current.resize(slash);
      if (!is_device(current) || subsystem(current) != wanted_subsystem) continue;
      if (devtype.empty()) return current;
      auto uevent = attribute(current + "/uevent");
      if (uevent && uevent_value(*uevent, "DEVTYPE") == devtype) return current;
    }
  }

 private:
  std::string root_;
  std::optional<HidFailure> failure_;
};

// One node that hidapi lists, with its place in the order.
struct Listed {
  std::string syspath;
  std::vector<HidEntry> entries;
};

// libudev's order of sysfs paths, in which udev_enumerate_get_list_entry()
// gives hidapi's hid_enumerate() the nodes: component by component, a
// component that is a prefix of another first.
bool path_before(std::string_view a, std::string_view b) {
  for (;;) {
    while (!a.empty() && a.front() == '/') a.remove_prefix(1);
    while (!b.empty() && b.front() == '/') b.remove_prefix(1);
    if (a.empty() || b.empty()) return a.empty() && !b.empty();
    const std::size_t j = std::min(a.find('/'), a.size());
    const std::size_t k = std::min(b.find('/'), b.size());
    const int order = std::memcmp(a.data(), b.data(), std::min(j, k));
    if (order != 0) return order < 0;
    if (j != k) return j < k;
    a.remove_prefix(j);
    b.remove_prefix(k);
  }
}

// The serial number as hidapi 0.13.1's utf8_to_wchar_t() decodes HID_UNIQ:
// with mbstowcs() in the C library's current locale, an empty one when it
// does not decode.
std::optional<std::string> decode_serial(const std::string& uniq) {
  const std::size_t length = std::mbstowcs(nullptr, uniq.c_str(), 0);
  if (length == static_cast<std::size_t>(-1)) return std::string();
  std::wstring wide(length, L'\0');
  std::mbstowcs(wide.data(), uniq.c_str(), length + 1);
  return wide_to_utf8(wide);
}

// The vendor that the name of the HID device above a class entry's target
// ("../../devices/.../0003:1532:0084.0001/hidraw/hidraw0") gives. Not
// hidapi's: the shortcut past other vendors' nodes.
std::optional<std::uint16_t> vendor_of_target(std::string_view target, std::string_view node) {
  if (target.size() <= node.size() + 1 || !target.ends_with(node)) return std::nullopt;
  target.remove_suffix(node.size());
  if (!target.ends_with("/hidraw/")) return std::nullopt;
  target.remove_suffix(8);
  return vendor_of_device_name(target.substr(target.rfind('/') + 1));
}

// The entries hidapi makes of the hidraw node `name`, if any: the vendor
// filter of hidapi 0.13.1's hid_enumerate(), then its
// create_device_info_for_device() (path, ids, bus, interface number, serial
// number, and one entry per usage pair). A report descriptor that cannot be
// read, but for a node that went away, fails the list here, where hidapi
// lists the node once.
std::optional<Listed> read_node(Reader& reader, const std::string& class_dir, const char* name,
                                std::uint16_t vendor) {
  auto syspath = reader.real_path(class_dir + "/" + name);
  if (!syspath) return std::nullopt;
  auto node_uevent = reader.attribute(*syspath + "/uevent");
  if (!node_uevent) return std::nullopt;

  // hidapi's vendor filter: the first HID_ID of the device above.
  auto filter = reader.read(*syspath + "/device/uevent", kFilterSize);
  if (!filter || first_hid_id_vendor(*filter) != vendor) return std::nullopt;

  auto hid_device = reader.ancestor(*syspath, "hid", {});
  if (!hid_device) return std::nullopt;
  auto hid_uevent = reader.attribute(*hid_device + "/uevent");
  if (!hid_uevent) return std::nullopt;
  auto info = parse_hid_uevent(*hid_uevent);
  if (!info) return std::nullopt;
  if (info->bus != kBusUsb && info->bus != kBusBluetooth && info->bus != kBusI2c &&
      info->bus != kBusSpi) {
    return std::nullopt;
  }

  HidEntry entry;
  if (auto devname = uevent_value(*node_uevent, "DEVNAME")) {
    entry.path = devname->starts_with('/') ? *devname : "/dev/" + *devname;
  }
  entry.vendor_id = info->vendor;
  entry.product_id = info->product;
  entry.interface_number = -1;
  if (info->bus == kBusUsb && reader.ancestor(*syspath, "usb", "usb_device")) {
    if (auto interface = reader.ancestor(*syspath, "usb", "usb_interface")) {
      if (auto number = reader.attribute(*interface + "/bInterfaceNumber")) {
        entry.interface_number = static_cast<std::int32_t>(std::strtol(number->c_str(), nullptr, 16));
      }
    }
  }
  entry.serial = decode_serial(info->uniq);

  std::size_t count = 1;
  if (auto descriptor = reader.read(*syspath + "/device/report_descriptor", kAttributeSize)) {
    count = usage_entries(std::span(reinterpret_cast<const std::uint8_t*>(descriptor->data()),
                                    descriptor->size()));
  }
  return Listed{std::move(*syspath), std::vector<HidEntry>(count, entry)};
}

}  // namespace

std::optional<HidUevent> parse_hid_uevent(std::string_view text) {
  HidUevent result;
  bool found_id = false;
  bool found_name = false;
  bool found_uniq = false;
  unsigned short vendor = 0;
  unsigned short product = 0;
  for_each_key_value(hidapi_part(text), [&](std::string_view key, std::string_view value) {
    if (key == "HID_ID") {
      // A line that reads in part still sets what it read, as in hidapi.
      if (std::sscanf(std::string(value).c_str(), "%x:%hx:%hx", &result.bus, &vendor, &product) ==
          3) {
        found_id = true;
      }
    } else if (key == "HID_NAME") {
      result.name = std::string(value);
      found_name = true;
    } else if (key == "HID_UNIQ") {
      result.uniq = std::string(value);
      found_uniq = true;
    }
    return true;
  });
  if (!found_id || !found_name || !found_uniq) return std::nullopt;
  result.vendor = vendor;
  result.product = product;
  return result;
}

std::optional<std::uint16_t> first_hid_id_vendor(std::string_view text) {
  std::optional<std::uint16_t> found;
  for_each_key_value(hidapi_part(text), [&](std::string_view key, std::string_view value) {
    unsigned bus = 0;
    unsigned short vendor = 0;
    unsigned short product = 0;
    if (key == "HID_ID" &&
        std::sscanf(std::string(value).c_str(), "%x:%hx:%hx", &bus, &vendor, &product) == 3) {
      found = vendor;
      return false;
    }
    return true;
  });
  return found;
}

std::size_t usage_entries(std::span<const std::uint8_t> descriptor) {
  const std::size_t size = descriptor.size();
  std::size_t pos = 0;
  // Finds the next usage pair from `pos` on: a Collection item with a Usage
  // item in scope, or, on a first pass with no collection, a Usage left in
  // scope at the end. hidapi 0.13.1's get_next_hid_usage(), with the item
  // sizes of its get_hid_item_size(); the pages and usages themselves are
  // not needed, only how many pairs there are.
  auto next_pair = [&] {
    const bool initial = pos == 0;
    bool usage_found = false;
    while (pos < size) {
      const std::uint8_t key = descriptor[pos];
      std::size_t data_length = 0;
      std::size_t key_size = 1;
      // A long item's key in the last byte is read as a short item's.
      if ((key & 0xf0) == 0xf0 && pos + 1 < size) {
        data_length = descriptor[pos + 1];  // a long item
        key_size = 3;
      } else {
        data_length = (key & 0x3) == 3 ? 4 : key & 0x3;
      }
      bool pair = false;
      switch (key & 0xfc) {
        case 0x08:  // Usage
          usage_found = true;
          break;
        case 0xa0:  // Collection
          pair = usage_found;
          usage_found = false;
          break;
        case 0x80:  // Input
        case 0x90:  // Output
        case 0xb0:  // Feature
        case 0xc0:  // End Collection
          usage_found = false;
          break;
        default:
          break;
      }
      pos += data_length + key_size;
      if (pair) return true;
    }
    return initial && usage_found;
  };
  next_pair();
  std::size_t count = 1;
  while (next_pair()) ++count;
  return count;
}

std::optional<std::uint16_t> vendor_of_device_name(std::string_view name) {
  if (name.size() != 19 || name[4] != ':' || name[9] != ':' || name[14] != '.') return std::nullopt;
  std::uint16_t vendor = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == 4 || i == 9 || i == 14) continue;
    const char c = name[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (i > 4 && i < 9) vendor = static_cast<std::uint16_t>(vendor * 16 + digit);
  }
  return vendor;
}

Expected<std::vector<HidEntry>, HidFailure> read_hidraw_entries(const std::string& root,
                                                                std::uint16_t vendor) {
  Reader probe{""};
  auto real_root = probe.real_path(root);
  if (probe.failure()) return *probe.failure();
  if (!real_root) return std::vector<HidEntry>{};
  Reader reader(*real_root);

  const std::string class_dir = *real_root + "/class/hidraw";
  struct Closer {
    void operator()(DIR* open) const { ::closedir(open); }
  };
  std::unique_ptr<DIR, Closer> dir(::opendir(class_dir.c_str()));
  if (dir == nullptr) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return std::vector<HidEntry>{};
    if (error == ENOMEM) return HidFailure::no_memory();
    return HidFailure::device_list(class_dir + ": " + std::strerror(error));
  }

  std::vector<Listed> listed;
  for (;;) {
    errno = 0;
    const dirent* found = ::readdir(dir.get());
    if (found == nullptr) {
      const int error = errno;
      if (error == 0) break;
      if (error == ENOMEM) return HidFailure::no_memory();
      return HidFailure::device_list(class_dir + ": " + std::strerror(error));
    }
    if (found->d_name[0] == '.') continue;
    // The kernel names a HID device after its bus, vendor and product, so
    // the link's target shows the vendor without opening a file.
    if (auto target = reader.link(::dirfd(dir.get()), found->d_name, class_dir + "/" + found->d_name)) {
      auto named = vendor_of_target(*target, found->d_name);
      if (named && *named != vendor) continue;
    }
    if (auto node = read_node(reader, class_dir, found->d_name, vendor)) {
      listed.push_back(std::move(*node));
    }
    if (reader.failure()) return *reader.failure();
  }

  std::stable_sort(listed.begin(), listed.end(),
                   [](const Listed& a, const Listed& b) { return path_before(a.syspath, b.syspath); });
  std::vector<HidEntry> entries;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    // Two class entries of one device are one device.
    if (i > 0 && listed[i].syspath == listed[i - 1].syspath) continue;
    for (HidEntry& entry : listed[i].entries) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace mirel::hid::sysfs

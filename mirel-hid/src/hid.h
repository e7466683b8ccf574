#pragma once

// The library's only door to hidapi. hid_hidapi.cc is the one file that
// includes hidapi.h; tests link a virtual mouse that provides hidapi's
// functions in place of the real library, so everything above this seam runs
// unchanged against it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace mirel::hid {

// A failure below the seam, its text copied at once. For a failed hidapi
// call the text is "hidapi error: " and hidapi's message, or
// "hidapi error: (could not get error message)" when hidapi gave none.
struct HidFailure {
  enum class Kind {
    Hidapi,       // a hidapi call failed
    DeviceList,   // the device list could not be read; `text` says where
    OutOfMemory,  // the system refused memory; `text` is empty
  };

  std::string text;
  Kind kind = Kind::Hidapi;

  // Builds the failure of a call from the message hidapi gave, if any.
  static HidFailure from_message(std::optional<std::string> message);
  static HidFailure device_list(std::string text) { return {std::move(text), Kind::DeviceList}; }
  static HidFailure no_memory() { return {{}, Kind::OutOfMemory}; }
};

// One entry of hidapi's enumeration.
struct HidEntry {
  std::string path;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::int32_t interface_number = -1;
  // UTF-8; absent when hidapi gave no serial number or one that is not
  // valid text. An empty serial number stays an empty string.
  std::optional<std::string> serial;
};

// An open HID device; closed when destroyed. Movable, not copyable.
class HidDevice {
 public:
  // Opens an enumerated entry by its path.
  static Expected<HidDevice, HidFailure> open(const std::string& path);

  // Sends `data` (report id first) as a feature report; returns hidapi's count.
  Expected<std::size_t, HidFailure> send_feature_report(std::span<const std::uint8_t> data);
  // Reads a feature report into `buffer`, whose first byte holds the report
  // id; returns the number of bytes read.
  Expected<std::size_t, HidFailure> get_feature_report(std::span<std::uint8_t> buffer);

 private:
  struct Closer {
    void operator()(void* handle) const;
  };
  explicit HidDevice(void* handle) : handle_(handle) {}

  std::unique_ptr<void, Closer> handle_;
};

// The entries of one vendor's HID devices, in the order hidapi's
// enumeration gives them, or the failure to read them: a list that could not
// be read whole is never an empty one. Where it comes from depends on what
// is linked: on Linux the executable reads sysfs (hidraw_sysfs.h), elsewhere
// it asks hidapi, and the tests' virtual mouse answers for itself.
Expected<std::vector<HidEntry>, HidFailure> list_vendor_devices(std::uint16_t vendor);

// hidapi's own enumeration of `vendor`'s devices.
Expected<std::vector<HidEntry>, HidFailure> enumerate_with_hidapi(std::uint16_t vendor);

// The hidapi library for one run: initialised when created, released when
// destroyed, with the list of `vendor`'s HID devices taken once at creation.
// Movable, not copyable; at most one exists at a time.
class HidContext {
 public:
  static Expected<HidContext, HidFailure> create(std::uint16_t vendor);

  HidContext(HidContext&& other) noexcept;
  HidContext& operator=(HidContext&&) = delete;
  HidContext(const HidContext&) = delete;
  ~HidContext();

  // The vendor's HID device entries, in hidapi's order.
  std::span<const HidEntry> devices() const { return devices_; }

 private:
  explicit HidContext(std::vector<HidEntry> devices) : devices_(std::move(devices)) {}

  std::vector<HidEntry> devices_;
  bool owned_ = true;
};

// UTF-8 form of a wide string as hidapi returns it (UTF-32 where wchar_t has
// 32 bits, UTF-16 where it has 16); absent when it is not valid Unicode.
std::optional<std::string> wide_to_utf8(std::wstring_view text);

}  // namespace mirel::hid

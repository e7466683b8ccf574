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

// A failure reported by hidapi, its text copied at once. For a failed call
// the text is "hidapi error: " and hidapi's message, or
// "hidapi error: (could not get error message)" when hidapi gave none.
struct HidFailure {
  std::string text;

  // Builds the failure of a call from the message hidapi gave, if any.
  static HidFailure from_message(std::optional<std::string> message);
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

// The hidapi library for one run: initialised when created, released when
// destroyed, with the enumeration of every HID device of the machine taken
// once at creation. Movable, not copyable; at most one exists at a time.
class HidContext {
 public:
  static Expected<HidContext, HidFailure> create();

  HidContext(HidContext&& other) noexcept;
  HidContext& operator=(HidContext&&) = delete;
  HidContext(const HidContext&) = delete;
  ~HidContext();

  // Every HID device entry, in hidapi's order.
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

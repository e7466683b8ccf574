/*
 * Wraps hidapi's C calls in owning C++ types and turns its failures into HidFailure values.
 * HidContext::create() initializes the library and stores a device list; the context that still
 * owns the library shuts it down on destruction. HidDevice opens a path and exchanges feature
 * reports over its handle, which its Closer closes. Error texts pass through last_error() and
 * wide_to_utf8(), the converter also used for serial numbers.
 */
#include <hidapi.h>

#include <climits>
#include <cwchar>
#include <memory>
#include <string_view>

#include "hid.h"

namespace mirel::hid {
namespace {

// A null handle asks for hidapi's global error, the one that applies when opening, enumerating or
// initializing fails and there is no device to ask. The result is a copy, so it outlives hidapi's
// own buffer.
std::optional<std::string> last_error(hid_device* handle) {
  const wchar_t* message = hid_error(handle);
  if (message == nullptr) return std::nullopt;
  // hidapi's own texts are plain; one that does not convert as a whole
  // counts as no text at all.
  return wide_to_utf8(message);
}

hid_device* native(void* handle) { return static_cast<hid_device*>(handle); }

// What hidapi leaves as its message when an enumeration found nothing (of
// any vendor, or of the one asked for), and when nothing has failed.
constexpr std::string_view kNoneFound = "No HID devices found in the system.";
constexpr std::string_view kNoneOfVendorFound =
    "No HID devices with requested VID/PID found in the system.";
constexpr std::string_view kNoFailure = "Success";

}  // namespace

HidFailure HidFailure::from_message(std::optional<std::string> message) {
  return HidFailure{"hidapi error: " + (message ? *message : "(could not get error message)")};
}

void HidDevice::Closer::operator()(void* handle) const { hid_close(native(handle)); }

Expected<HidDevice, HidFailure> HidDevice::open(const std::string& path) {
  hid_device* handle = hid_open_path(path.c_str());
  if (handle == nullptr) return HidFailure::from_message(last_error(nullptr));
  return HidDevice(handle);
}

Expected<std::size_t, HidFailure> HidDevice::send_feature_report(
    std::span<const std::uint8_t> data) {
  // The first byte of the data is the report ID, 0 for a device without numbered reports, and it
  // is part of the length passed.
  int count = hid_send_feature_report(native(handle_.get()), data.data(), data.size());
  if (count < 0) return HidFailure::from_message(last_error(native(handle_.get())));
  return static_cast<std::size_t>(count);
}

// The caller puts the wanted report ID in the first byte of the buffer before the call; hidapi
// reads it from there and then overwrites the buffer.
Expected<std::size_t, HidFailure> HidDevice::get_feature_report(std::span<std::uint8_t> buffer) {
  int count = hid_get_feature_report(native(handle_.get()), buffer.data(), buffer.size());
  if (count < 0) return HidFailure::from_message(last_error(native(handle_.get())));
  return static_cast<std::size_t>(count);
}

// Product 0 matches any product, and vendor 0 would match any vendor.
Expected<std::vector<HidEntry>, HidFailure> enumerate_with_hidapi(std::uint16_t vendor) {
  // hidapi answers "nothing found" and "could not look" alike, with an empty
  // list; its message tells them apart where it left one.
  std::unique_ptr<hid_device_info, void (*)(hid_device_info*)> list(hid_enumerate(vendor, 0),
                                                                    hid_free_enumeration);
  if (list == nullptr) {
    auto message = last_error(nullptr);
    // With no message at all, the empty list is taken as nothing found.
    if (message && *message != kNoneFound && *message != kNoneOfVendorFound &&
        *message != kNoFailure) {
      return HidFailure::from_message(std::move(message));
    }
  }
  std::vector<HidEntry> devices;
  for (hid_device_info* info = list.get(); info != nullptr; info = info->next) {
    HidEntry entry;
    // A std::string must not be assigned a null pointer, so a missing path becomes an empty one.
    entry.path = info->path != nullptr ? info->path : "";
    entry.vendor_id = info->vendor_id;
    entry.product_id = info->product_id;
    entry.interface_number = info->interface_number;
    if (info->serial_number != nullptr) entry.serial = wide_to_utf8(info->serial_number);
    devices.push_back(std::move(entry));
  }
  return devices;
}

Expected<HidContext, HidFailure> HidContext::create(std::uint16_t vendor) {
  if (hid_init() != 0) {
    // The message is fetched before hid_exit(), which may discard hidapi's error state.
    auto message = last_error(nullptr);
    hid_exit();
    return message ? HidFailure::from_message(message) : HidFailure{"Failed to initialize hidapi"};
  }
  auto devices = list_vendor_devices(vendor);
  if (!devices) {
    // No HidContext exists yet to do this in its destructor, so a failed listing must balance
    // hid_init() here.
    hid_exit();
    return std::move(devices).error();
  }
  return HidContext(std::move(*devices));
}

HidContext::HidContext(HidContext&& other) noexcept
    : devices_(std::move(other.devices_)), owned_(other.owned_) {
  // Leaves one owner, so that hid_exit() does not run a second time when the moved-from context is
  // destroyed.
  other.owned_ = false;
}

HidContext::~HidContext() {
  if (owned_) hid_exit();
}

std::optional<std::string> wide_to_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto code = static_cast<std::uint32_t>(text[i]);
    if constexpr (WCHAR_MAX <= 0xffff) {
      // Drops the sign bits that the cast spreads when a 16-bit wchar_t is signed.
      code &= 0xffff;
      if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.size()) {
        auto low = static_cast<std::uint32_t>(text[i + 1]) & 0xffff;
        if (low >= 0xdc00 && low <= 0xdfff) {
          // For example, 0xd83d 0xde00 gives 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
          code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          ++i;
        }
      }
    }
    // Surrogates still here are unpaired, or came from a wide wchar_t, and UTF-8 has no form for
    // them; one such unit rejects the whole text.
    if ((code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return std::nullopt;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      // For example, 0x20ac becomes the bytes e2 82 ac.
      out += static_cast<char>(0xe0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
  }
  return out;
}

}  // namespace mirel::hid

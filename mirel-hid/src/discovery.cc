#include "discovery.h"

#include <algorithm>
#include <optional>

#include "text.h"
#include "transport.h"

namespace mirel::hid {
namespace {

std::optional<std::uint16_t> parse_hex16(std::string_view half) {
  half = trim_unicode_whitespace(half);
  if (half.size() >= 2 && half[0] == '0' && (half[1] == 'x' || half[1] == 'X')) {
    half.remove_prefix(2);
  }
  if (!half.empty() && half[0] == '+') half.remove_prefix(1);
  if (half.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : half) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
    // Leading zeros may be any number long, so check the value, not the length.
    if (value > 0xffff) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

Result<VidPid> parse_vid_pid(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return Error::invalid_argument("expected VID:PID");
  auto vid = parse_hex16(text.substr(0, colon));
  if (!vid) return Error::invalid_argument("expected hex VID:PID");
  auto pid = parse_hex16(text.substr(colon + 1));
  if (!pid) return Error::invalid_argument("expected hex VID:PID");
  return VidPid{*vid, *pid};
}

std::vector<DeviceEntry> enumerate(std::span<const HidEntry> device_list) {
  std::vector<DeviceEntry> found;
  for (const HidEntry& entry : device_list) {
    const DeviceSpec* model = find_spec(entry.vendor_id, entry.product_id);
    if (model == nullptr) continue;
    if (model->interface >= 0 && model->interface != entry.interface_number) continue;
    found.push_back(DeviceEntry{entry.serial, model, entry.interface_number});
  }
  return found;
}

Result<Device> Device::open_first(std::span<const HidEntry> device_list) {
  std::optional<Error> remembered;
  for (const DeviceSpec& model : catalogue) {
    const bool present =
        std::any_of(device_list.begin(), device_list.end(), [&](const HidEntry& entry) {
          return entry.vendor_id == model.vid && entry.product_id == model.pid;
        });
    if (!present) continue;
    auto opened = open_interface(device_list, model.vid, model.pid, model.interface);
    if (opened) return Device(model, std::move(opened).value());
    // Busy is no reason to look further: the command would reach another
    // mouse than the first, depending on timing.
    if (opened.error().kind() == Error::Kind::DeviceBusy) return std::move(opened).error();
    remembered = std::move(opened).error();
  }
  if (remembered) return std::move(*remembered);
  return Error::device_not_found(0x1532, 0x0000);
}

}  // namespace mirel::hid

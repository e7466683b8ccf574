/*
 * Turns a typed device selector into two ids, and narrows a raw HID list to the entries that the
 * catalogue supports. The two public functions are independent of each other and keep no state.
 */
#include "discovery.h"

#include <optional>

#include "utf8.h"

namespace mirel::hid {
namespace {

// Returns nullopt for an empty, non-hexadecimal or too large half. The "0x" is stripped before the
// "+", so "0x+1a" reads as 0x1a while "+0x1a" stops at the x and is refused.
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
    // Cannot overflow: value is at most 0xffff here, so the result is at most 0xfffff.
    value = value * 16 + digit;
    // Leading zeros may be any number long, so check the value, not the length.
    if (value > 0xffff) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

Result<VidPid> parse_vid_pid(std::string_view text) {
  // A second colon stays in the right half, where it is no hex digit and fails the parse.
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
    // Only the first record with these ids is consulted; a mismatch here drops the entry.
    if (!interface_matches(model->interface, entry.interface_number)) continue;
    found.push_back(DeviceEntry{entry.serial, model, entry.interface_number, entry.path});
  }
  return found;
}

}  // namespace mirel::hid

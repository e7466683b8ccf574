#pragma once

#include <cstdint>

#include "error.h"
#include "transport.h"

namespace mirel::hid {

// One battery read: level and threshold in whole percent (0 to 100).
struct BatteryStatus {
  std::uint8_t level_percent;
  bool charging;
  std::uint8_t threshold_percent;  // as stored in the mouse
  friend bool operator==(const BatteryStatus&, const BatteryStatus&) = default;
};

// Reads level, charging state and threshold, three exchanges in that order.
// The first failure ends the read; nothing partial is returned.
Result<BatteryStatus> get_battery_status(Device& device);

// `percent` (0 to 100) is stored rounded to the mouse's byte and kept within
// what it accepts, so 0 to 4 read back as 5 and 25 to 100 as 25.
Result<void> set_low_battery_threshold(Device& device, std::uint8_t percent);

// The idle (sleep) timeout in seconds.
Result<std::uint16_t> get_idle_timeout(Device& device);
// `seconds` must lie within the model's idle range.
Result<void> set_idle_timeout(Device& device, std::uint16_t seconds);

// The checks that set_low_battery_threshold and set_idle_timeout make before
// they send anything, on the model's record alone, with the same errors.
Result<void> check_low_battery_threshold(const DeviceSpec& model, std::uint8_t percent);
Result<void> check_idle_timeout(const DeviceSpec& model, std::uint16_t seconds);

// The threshold byte that set_low_battery_threshold stores for `percent`:
// rounded to the nearest byte, and kept within 0x0c to 0x3f (5 % to 25 %),
// the bytes the mouse accepts.
constexpr std::uint8_t threshold_byte(std::uint8_t percent) {
  const int raw = (percent * 255 + 50) / 100;
  return static_cast<std::uint8_t>(raw < 0x0c ? 0x0c : raw > 0x3f ? 0x3f : raw);
}

// The threshold byte as the mouse holds it (one exchange, the one that
// get_battery_status makes last), for a caller that must know whether
// writing the percent back would store the same byte.
Result<std::uint8_t> get_threshold_byte(Device& device);

// Raw battery byte (0 to 255) to whole percent, rounded to the nearest.
constexpr std::uint8_t battery_percent(std::uint8_t raw) {
  return static_cast<std::uint8_t>((raw * 100 + 127) / 255);
}

}  // namespace mirel::hid

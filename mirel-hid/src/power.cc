#include "power.h"

#include <algorithm>

namespace mirel::hid {
namespace {

constexpr std::uint8_t kClassPower = 0x07;
// The mouse stores thresholds only within these raw bytes (5 % to 25 %).
constexpr int kThresholdLowest = 0x0c;
constexpr int kThresholdHighest = 0x3f;

}  // namespace

Result<BatteryStatus> get_battery_status(Device& device) {
  const auto& caps = device.spec().battery;
  if (!caps) return Error::command_not_supported();
  auto level = device.transact(Report::request(caps->txn, kClassPower, 0x80, 2));
  if (!level) return std::move(level).error();
  auto charging = device.transact(Report::request(caps->txn, kClassPower, 0x84, 2));
  if (!charging) return std::move(charging).error();
  auto threshold = device.transact(Report::request(caps->txn, kClassPower, 0x81, 1));
  if (!threshold) return std::move(threshold).error();
  return BatteryStatus{battery_percent(level->args[1]), charging->args[1] != 0,
                       battery_percent(threshold->args[0])};
}

Result<void> set_low_battery_threshold(Device& device, std::uint8_t percent) {
  const auto& caps = device.spec().battery;
  if (!caps) return Error::command_not_supported();
  if (percent > 100) return Error::invalid_argument("threshold percent must be 0..=100");
  const int raw = std::clamp((percent * 255 + 50) / 100, kThresholdLowest, kThresholdHighest);
  Report request = Report::request(caps->txn, kClassPower, 0x01, 1);
  request.args[0] = static_cast<std::uint8_t>(raw);
  auto response = device.transact(request);
  if (!response) return std::move(response).error();
  return {};
}

Result<std::uint16_t> get_idle_timeout(Device& device) {
  const auto& caps = device.spec().idle;
  if (!caps) return Error::command_not_supported();
  auto response = device.transact(Report::request(caps->txn, kClassPower, 0x83, 2));
  if (!response) return std::move(response).error();
  return static_cast<std::uint16_t>(response->args[0] << 8 | response->args[1]);
}

Result<void> set_idle_timeout(Device& device, std::uint16_t seconds) {
  const auto& caps = device.spec().idle;
  if (!caps) return Error::command_not_supported();
  if (seconds < caps->min_secs || seconds > caps->max_secs) {
    return Error::invalid_argument("idle seconds out of range");
  }
  Report request = Report::request(caps->txn, kClassPower, 0x03, 2);
  request.args[0] = static_cast<std::uint8_t>(seconds >> 8);
  request.args[1] = static_cast<std::uint8_t>(seconds & 0xff);
  auto response = device.transact(request);
  if (!response) return std::move(response).error();
  return {};
}

}  // namespace mirel::hid

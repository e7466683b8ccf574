#include "power.h"

#include "bytes.h"
#include "protocol.h"

namespace mirel::hid {

Result<BatteryStatus> get_battery_status(Device& device) {
  const auto& caps = device.spec().battery;
  if (!caps) return Error::command_not_supported();
  auto level = device.transact(make_request(kGetBatteryLevel, caps->txn));
  if (!level) return std::move(level).error();
  auto charging = device.transact(make_request(kGetCharging, caps->txn));
  if (!charging) return std::move(charging).error();
  auto threshold = device.transact(make_request(kGetLowBatteryThreshold, caps->txn));
  if (!threshold) return std::move(threshold).error();
  return BatteryStatus{battery_percent(level->args[1]), charging->args[1] != 0,
                       battery_percent(threshold->args[0])};
}

Result<void> set_low_battery_threshold(Device& device, std::uint8_t percent) {
  const auto& caps = device.spec().battery;
  if (!caps) return Error::command_not_supported();
  if (percent > 100) return Error::invalid_argument("threshold percent must be 0..=100");
  return send_set(device, make_request(kSetLowBatteryThreshold, caps->txn, {threshold_byte(percent)}));
}

Result<std::uint8_t> get_threshold_byte(Device& device) {
  const auto& caps = device.spec().battery;
  if (!caps) return Error::command_not_supported();
  return send_get(device, make_request(kGetLowBatteryThreshold, caps->txn),
                  [](const Report& response) { return response.args[0]; });
}

Result<std::uint16_t> get_idle_timeout(Device& device) {
  const auto& caps = device.spec().idle;
  if (!caps) return Error::command_not_supported();
  return send_get(device, make_request(kGetIdleTimeout, caps->txn),
                  [](const Report& response) { return read_be16(response.args, 0); });
}

Result<void> set_idle_timeout(Device& device, std::uint16_t seconds) {
  const auto& caps = device.spec().idle;
  if (!caps) return Error::command_not_supported();
  if (seconds < caps->min_secs || seconds > caps->max_secs) {
    return Error::invalid_argument("idle seconds out of range");
  }
  Report request = make_request(kSetIdleTimeout, caps->txn);
  write_be16(request.args, 0, seconds);
  return send_set(device, request);
}

}  // namespace mirel::hid

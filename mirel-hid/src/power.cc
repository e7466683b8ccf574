/*
 * Reads the battery state, and reads and writes the low-battery threshold and the idle timeout.
 * Each function starts from the battery or idle capability in the model's record and sends nothing
 * if it is absent; the setters leave that test to their checks. Percentages are turned into the
 * mouse's bytes and back here, while idle seconds pass through unscaled.
 */
#include "power.h"

#include "bytes.h"
#include "protocol.h"

namespace mirel::hid {

Result<BatteryStatus> get_battery_status(Device& device) {
  const auto& caps = device.spec().battery;
  if (!caps) return Error::command_not_supported();
  auto level = device.transact(make_request(kGetBatteryLevel, caps->txn));
  // The error is taken out because level holds a Report and cannot be returned as a BatteryStatus
  // result.
  if (!level) return std::move(level).error();
  auto charging = device.transact(make_request(kGetCharging, caps->txn));
  if (!charging) return std::move(charging).error();
  auto threshold = device.transact(make_request(kGetLowBatteryThreshold, caps->txn));
  if (!threshold) return std::move(threshold).error();
  // The level is in args[1] but the threshold in args[0]. A threshold byte of 0x3f gives (63 * 100
  // + 127) / 255 = 25.
  return BatteryStatus{battery_percent(level->args[1]), charging->args[1] != 0,
                       battery_percent(threshold->args[0])};
}

Result<void> check_low_battery_threshold(const DeviceSpec& model, std::uint8_t percent) {
  if (!model.battery) return Error::command_not_supported();
  if (percent > 100) return Error::invalid_argument("threshold percent must be 0..=100");
  return {};
}

Result<void> set_low_battery_threshold(Device& device, std::uint8_t percent) {
  if (auto checked = check_low_battery_threshold(device.spec(), percent); !checked) return checked;
  const auto& caps = device.spec().battery;
  return send_set(device, make_request(kSetLowBatteryThreshold, caps->txn, {threshold_byte(percent)}));
}

Result<std::uint8_t> get_threshold_byte(Device& device) {
  const auto& caps = device.spec().battery;
  if (!caps) return Error::command_not_supported();
  // A percentage would hide differences between bytes: 14 reads as 5 percent, but 5 percent is
  // written as 13.
  return send_get(device, make_request(kGetLowBatteryThreshold, caps->txn),
                  [](const Report& response) { return response.args[0]; });
}

Result<std::uint16_t> get_idle_timeout(Device& device) {
  const auto& caps = device.spec().idle;
  if (!caps) return Error::command_not_supported();
  // Idle requests carry no storage byte, so the seconds start at args[0].
  return send_get(device, make_request(kGetIdleTimeout, caps->txn),
                  [](const Report& response) { return read_be16(response.args, 0); });
}

Result<void> check_idle_timeout(const DeviceSpec& model, std::uint16_t seconds) {
  const auto& caps = model.idle;
  if (!caps) return Error::command_not_supported();
  if (seconds < caps->min_secs || seconds > caps->max_secs) {
    return Error::invalid_argument("idle seconds out of range");
  }
  return {};
}

Result<void> set_idle_timeout(Device& device, std::uint16_t seconds) {
  if (auto checked = check_idle_timeout(device.spec(), seconds); !checked) return checked;
  const auto& caps = device.spec().idle;
  Report request = make_request(kSetIdleTimeout, caps->txn);
  write_be16(request.args, 0, seconds);
  return send_set(device, request);
}

}  // namespace mirel::hid

/*
 * Carries out the `battery`, `threshold` and `idle` commands. The battery is only read; the other
 * two read when no value was given and write otherwise, and have a check of the value against a
 * model's limits that needs no open mouse.
 */
#include "commands/setting_rows.h"
#include "grammar/commands.h"
#include "power.h"
#include "transport.h"

namespace mirel::cli {

CliResult<void> check_values(const ThresholdArgs& args, const hid::DeviceSpec& model) {
  if (!args.percent) return {};
  if (auto checked = hid::check_low_battery_threshold(model, *args.percent); !checked) {
    return CliError::from(checked.error());
  }
  return {};
}

CliResult<void> check_values(const IdleArgs& args, const hid::DeviceSpec& model) {
  if (!args.seconds) return {};
  if (auto checked = hid::check_idle_timeout(model, *args.seconds); !checked) {
    return CliError::from(checked.error());
  }
  return {};
}

CliResult<SettingResult> run_command(const BatteryArgs&, hid::Device& device) {
  return read_setting(setting_row("battery"), device);
}

CliResult<SettingResult> run_command(const ThresholdArgs& args, hid::Device& device) {
  const SettingRow& row = setting_row("threshold");
  if (!args.percent) return read_setting(row, device);
  // The result holds the percent asked for. The mouse keeps a byte instead, so a later read may
  // show a different percent.
  return set_setting(row, hid::set_low_battery_threshold(device, *args.percent), *args.percent);
}

CliResult<SettingResult> run_command(const IdleArgs& args, hid::Device& device) {
  const SettingRow& row = setting_row("idle");
  if (!args.seconds) return read_setting(row, device);
  return set_setting(row, hid::set_idle_timeout(device, *args.seconds), *args.seconds);
}

}  // namespace mirel::cli
